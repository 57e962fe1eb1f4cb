// _bleio.UUID: a 16-bit or 128-bit Bluetooth UUID.
#pragma once

#include "shared-module/_bleio/UUID.h"

extern const hv_obj_type_t bleio_uuid_type;
