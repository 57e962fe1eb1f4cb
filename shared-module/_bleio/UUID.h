// The record of _bleio.UUID: 16 bytes, least significant first, and the size it was given as. A 16-bit
// UUID is held as the Bluetooth base UUID 0000xxxx-0000-1000-8000-00805F9B34FB with xxxx in bytes 12-13.
#pragma once

#include <stdint.h>

#include "py/obj.h"

typedef struct {
    hv_obj_base_t base;
    uint8_t uuid128[16];
    uint8_t size;  // 16 or 128
} bleio_uuid_obj_t;

// The base UUID with `uuid16` in bytes 12-13, or the 16 bytes of a 128-bit UUID.
void common_hal_bleio_uuid_construct(bleio_uuid_obj_t *self, uint32_t uuid16, const uint8_t uuid128[16]);
uint32_t common_hal_bleio_uuid_get_uuid16(bleio_uuid_obj_t *self);  // 0 for a 128-bit UUID
void common_hal_bleio_uuid_get_uuid128(bleio_uuid_obj_t *self, uint8_t uuid128[16]);
uint32_t common_hal_bleio_uuid_get_size(bleio_uuid_obj_t *self);
// Writes 2 bytes (16-bit) or 16 bytes (128-bit), least significant first.
void common_hal_bleio_uuid_pack_into(bleio_uuid_obj_t *self, uint8_t *buf);
