// displayio.OnDiskBitmap: a BMP file on the drive read pixel by pixel as a tile grid's source.
#pragma once

#include "py/obj.h"

extern const hv_obj_type_t displayio_ondiskbitmap_type;
