// Saving a panel's picture as a PNG file (libpng).
#pragma once

#include <string>

#include "sim/devices/panel_picture.h"

// Writes `p` to `path` as an 8-bit RGB PNG; false with `error` set when the file cannot be written.
bool panel_picture_save_png(const panel_picture &p, const std::string &path, std::string &error);
// Saves the picture of the first display panel wired to the board (ondrel run --screenshot).
bool board_save_screenshot(const std::string &path, std::string &error);
