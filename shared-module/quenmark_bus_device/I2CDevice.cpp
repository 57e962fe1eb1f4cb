// I2CDevice over any object with the busio.I2C method names.
#include "shared-module/quenmark_bus_device/I2CDevice.h"

#include "py/hal.h"
#include "py/nlr.h"
#include "py/runtime.h"
#include "supervisor/background_callback.h"

namespace {
// Calls self.i2c.<method>(positional..., keyword pairs...); `args` leaves two words of room in front.
hv_obj_t call_bus_method(hv_obj_t bus, qstr method, size_t n_args, size_t n_kw, hv_obj_t *args) {
    hv_load_method(bus, method, args);
    return hv_call_method_n_kw(n_args, n_kw, args);
}

// Appends the keyword pair name=value at args[*n].
void add_kw(hv_obj_t *args, size_t *n, qstr name, int32_t value) {
    args[(*n)++] = HV_OBJ_NEW_QSTR(name);
    args[(*n)++] = hv_obj_new_int(value);
}

// The end keyword is passed only when it is not the default.
void add_end_kw(hv_obj_t *args, size_t *n, size_t *n_kw, qstr name, int32_t value) {
    if (value == SLICE_END_DEFAULT) return;
    add_kw(args, n, name, value);
    (*n_kw)++;
}

struct unlock_on_jump {
    nlr_jump_callback_node_t node;  // first: the callback receives the node's address
    quenmark_bus_device_i2cdevice_obj_t *device;
};

void unlock_after_failure(void *ctx) {
    common_hal_quenmark_bus_device_i2cdevice_unlock(((unlock_on_jump *)ctx)->device);
}
}  // namespace

void common_hal_quenmark_bus_device_i2cdevice_construct(
    quenmark_bus_device_i2cdevice_obj_t *self, hv_obj_t i2c, uint8_t device_address) {
    self->i2c = i2c;
    self->device_address = device_address;
}

void common_hal_quenmark_bus_device_i2cdevice_lock(quenmark_bus_device_i2cdevice_obj_t *self) {
    for (;;) {
        hv_obj_t args[2];
        if (hv_obj_is_true(call_bus_method(self->i2c, HV_QSTR_try_lock, 0, 0, args))) return;
        if (hv_hal_is_interrupted()) return;
        background_callback_run_all();
    }
}

void common_hal_quenmark_bus_device_i2cdevice_unlock(quenmark_bus_device_i2cdevice_obj_t *self) {
    hv_obj_t args[2];
    call_bus_method(self->i2c, HV_QSTR_unlock, 0, 0, args);
}

void common_hal_quenmark_bus_device_i2cdevice_probe_for_device(quenmark_bus_device_i2cdevice_obj_t *self) {
    common_hal_quenmark_bus_device_i2cdevice_lock(self);
    unlock_on_jump guard;
    guard.device = self;
    nlr_push_jump_callback(&guard.node, unlock_after_failure);
    hv_obj_t args[3];
    args[2] = HV_OBJ_NEW_SMALL_INT(self->device_address);
    bool found = hv_obj_is_true(call_bus_method(self->i2c, HV_QSTR_probe, 1, 0, args));
    nlr_pop_jump_callback(true);
    if (!found) hv_raise_ValueError_varg(HV_ERROR_TEXT("No I2C device at address: 0x%x"), self->device_address);
}

namespace {
// Calls method(address, buffer, start=start[, end=end]).
void forward_slice(
    quenmark_bus_device_i2cdevice_obj_t *self, qstr method, hv_obj_t buffer, int32_t start, int32_t end) {
    hv_obj_t args[2 + 2 + 4];
    size_t n = 2, n_kw = 1;
    args[n++] = HV_OBJ_NEW_SMALL_INT(self->device_address);
    args[n++] = buffer;
    add_kw(args, &n, HV_QSTR_start, start);
    add_end_kw(args, &n, &n_kw, HV_QSTR_end, end);
    call_bus_method(self->i2c, method, 2, n_kw, args);
}
}  // namespace

void common_hal_quenmark_bus_device_i2cdevice_readinto(
    quenmark_bus_device_i2cdevice_obj_t *self, hv_obj_t buffer, int32_t start, int32_t end) {
    forward_slice(self, HV_QSTR_readfrom_into, buffer, start, end);
}

void common_hal_quenmark_bus_device_i2cdevice_write(
    quenmark_bus_device_i2cdevice_obj_t *self, hv_obj_t buffer, int32_t start, int32_t end) {
    forward_slice(self, HV_QSTR_writeto, buffer, start, end);
}

void common_hal_quenmark_bus_device_i2cdevice_write_then_readinto(quenmark_bus_device_i2cdevice_obj_t *self,
    hv_obj_t out_buffer, hv_obj_t in_buffer, int32_t out_start, int32_t out_end, int32_t in_start, int32_t in_end) {
    hv_obj_t args[2 + 3 + 8];
    size_t n = 2, n_kw = 2;
    args[n++] = HV_OBJ_NEW_SMALL_INT(self->device_address);
    args[n++] = out_buffer;
    args[n++] = in_buffer;
    add_kw(args, &n, HV_QSTR_out_start, out_start);
    add_end_kw(args, &n, &n_kw, HV_QSTR_out_end, out_end);
    add_kw(args, &n, HV_QSTR_in_start, in_start);
    add_end_kw(args, &n, &n_kw, HV_QSTR_in_end, in_end);
    call_bus_method(self->i2c, HV_QSTR_writeto_then_readfrom, 3, n_kw, args);
}
