// _bleio.Address: a Bluetooth device address and its kind.
#pragma once

#include "shared-module/_bleio/Address.h"

extern const hv_obj_type_t bleio_address_type;
