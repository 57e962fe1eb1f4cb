// The four-state quadrature decoder and the encoder's position and divisor.
#include "shared-module/rotaryio/softencoder.h"

#include "shared-bindings/rotaryio/IncrementalEncoder.h"

namespace {
// Value added to the partial count, indexed by previous state * 4 + new state (states A << 1 | B). A step
// that changes both pins at once, or none, counts 0.
// clang-format off
constexpr int8_t transitions[16] = {
    //  00  01  10  11   (new)
         0, -1, +1,  0,  // from 00
        +1,  0,  0, -1,  // from 01
        -1,  0,  0, +1,  // from 10
         0, +1, -1,  0,  // from 11
};
// clang-format on
}  // namespace

void shared_module_softencoder_state_update(rotaryio_incrementalencoder_obj_t *self, uint8_t new_state) {
    int8_t delta = transitions[((self->state & 3) << 2) | (new_state & 3)];
    self->state = new_state & 3;
    int8_t sub_count = (int8_t)(self->sub_count + delta);
    if (sub_count >= self->divisor) {
        self->position = self->position + 1;
        sub_count = 0;
    } else if (sub_count <= -self->divisor) {
        self->position = self->position - 1;
        sub_count = 0;
    }
    self->sub_count = sub_count;
}

int32_t common_hal_rotaryio_incrementalencoder_get_position(rotaryio_incrementalencoder_obj_t *self) {
    return self->position;
}

void common_hal_rotaryio_incrementalencoder_set_position(rotaryio_incrementalencoder_obj_t *self, int32_t position) {
    self->position = position;
}

int8_t common_hal_rotaryio_incrementalencoder_get_divisor(rotaryio_incrementalencoder_obj_t *self) {
    return self->divisor;
}

void common_hal_rotaryio_incrementalencoder_set_divisor(rotaryio_incrementalencoder_obj_t *self, int8_t divisor) {
    self->divisor = divisor;
}
