// sdcardio.SDCard: an SD card on an SPI bus as a block device (the driver is shared-module/sdcardio).
#pragma once

#include "py/obj.h"
#include "shared-module/sdcardio/SDCard.h"

extern const hv_obj_type_t sdcardio_SDCard_type;
