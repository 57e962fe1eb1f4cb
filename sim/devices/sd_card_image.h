// The disk image file an SD card holds: the one part of the card model that touches the host's files.
#pragma once

#include <memory>
#include <string>

#include "sim/devices/sd_card.h"

// Opens the image read-write (it must exist; its size is the card's). Null on failure, with the reason in
// *error ("PATH: No such file or directory").
std::unique_ptr<sd_card_image> sd_card_image_open(const char *path, std::string *error);
