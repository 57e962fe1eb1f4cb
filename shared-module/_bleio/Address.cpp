#include "shared-module/_bleio/Address.h"

#include <string.h>

#include "shared-bindings/_bleio/Address.h"

bleio_address_obj_t *shared_module_bleio_new_address(const uint8_t bytes[6], uint8_t type) {
    bleio_address_obj_t *self = hv_obj_malloc(bleio_address_obj_t, &bleio_address_type);
    memcpy(self->bytes, bytes, 6);
    self->type = type;
    return self;
}
