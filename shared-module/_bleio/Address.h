// The record of _bleio.Address: six address bytes, least significant first, and the address kind.
#pragma once

#include <stdint.h>

#include "py/obj.h"

enum class bleio_address_kind : uint8_t {
    public_ = 0,
    random_static = 1,
    random_private_resolvable = 2,
    random_private_non_resolvable = 3,
};

typedef struct {
    hv_obj_base_t base;
    uint8_t bytes[6];
    uint8_t type;  // a bleio_address_kind
} bleio_address_obj_t;

// A new Address object (raises MemoryError when the heap is full).
bleio_address_obj_t *shared_module_bleio_new_address(const uint8_t bytes[6], uint8_t type);
