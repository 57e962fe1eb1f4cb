// The GATT classes of _bleio. They are part of the module's vocabulary, but this board provides no GATT
// server or client: making one raises NotImplementedError.
#pragma once

#include "py/obj.h"

extern const hv_obj_type_t bleio_service_type;
extern const hv_obj_type_t bleio_characteristic_type;
extern const hv_obj_type_t bleio_descriptor_type;
extern const hv_obj_type_t bleio_characteristic_buffer_type;
extern const hv_obj_type_t bleio_packet_buffer_type;
