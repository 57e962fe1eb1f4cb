#include "shared-module/_bleio/UUID.h"

#include <string.h>

namespace {
// 0000xxxx-0000-1000-8000-00805F9B34FB, least significant byte first, xxxx zero.
constexpr uint8_t base_uuid[16] = {
    0xfb, 0x34, 0x9b, 0x5f, 0x80, 0x00, 0x00, 0x80, 0x00, 0x10, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00};
}  // namespace

void common_hal_bleio_uuid_construct(bleio_uuid_obj_t *self, uint32_t uuid16, const uint8_t uuid128[16]) {
    if (uuid128 == nullptr) {
        memcpy(self->uuid128, base_uuid, 16);
        self->uuid128[12] = (uint8_t)uuid16;
        self->uuid128[13] = (uint8_t)(uuid16 >> 8);
        self->size = 16;
    } else {
        memcpy(self->uuid128, uuid128, 16);
        self->size = 128;
    }
}

uint32_t common_hal_bleio_uuid_get_uuid16(bleio_uuid_obj_t *self) {
    return self->size == 16 ? (uint32_t)(self->uuid128[12] | self->uuid128[13] << 8) : 0;
}

void common_hal_bleio_uuid_get_uuid128(bleio_uuid_obj_t *self, uint8_t uuid128[16]) {
    memcpy(uuid128, self->uuid128, 16);
}

uint32_t common_hal_bleio_uuid_get_size(bleio_uuid_obj_t *self) { return self->size; }

void common_hal_bleio_uuid_pack_into(bleio_uuid_obj_t *self, uint8_t *buf) {
    if (self->size == 16) {
        buf[0] = self->uuid128[12];
        buf[1] = self->uuid128[13];
    } else {
        memcpy(buf, self->uuid128, 16);
    }
}
