// _bleio.Attribute: security mode constants.
#pragma once

#include "py/obj.h"

extern const hv_obj_type_t bleio_attribute_type;
