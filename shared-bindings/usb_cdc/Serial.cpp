// usb_cdc.Serial: a USB serial channel as a Python stream (the generic stream methods over the channel's
// read, write and control request) with its queue counters and timeouts.
#include "shared-bindings/usb_cdc/Serial.h"

#include "py/objfun.h"
#include "py/objtype.h"
#include "py/runtime.h"
#include "py/stream.h"
#include "shared-bindings/usb_cdc/__init__.h"

namespace {

// Both the stream callbacks and the property functions get their channel this way, so they resolve
// an object identically.
usb_cdc_serial_obj_t *self_of(hv_obj_t self_in) {
    return (usb_cdc_serial_obj_t *)HV_OBJ_TO_PTR(hv_stream_self(self_in));
}

// The callbacks only adapt types. The byte count or error value comes back unchanged, and the
// channel code fills in errcode itself.
hv_uint_t serial_stream_read(hv_obj_t self_in, void *buf, hv_uint_t size, int *errcode) {
    return common_hal_usb_cdc_serial_read(self_of(self_in), (uint8_t *)buf, size, errcode);
}

hv_uint_t serial_stream_write(hv_obj_t self_in, const void *buf, hv_uint_t size, int *errcode) {
    return common_hal_usb_cdc_serial_write(self_of(self_in), (const uint8_t *)buf, size, errcode);
}

// Every request is passed on, polling included, so which requests are supported is decided by the
// channel code and not here.
hv_uint_t serial_stream_ioctl(hv_obj_t self_in, hv_uint_t request, uintptr_t arg, int *errcode) {
    return common_hal_usb_cdc_serial_ioctl(self_of(self_in), request, arg, errcode);
}

// The generic methods in the locals table, such as read, write and flush, find the channel through
// these three callbacks.
const hv_stream_p_t serial_stream_p = {0, serial_stream_read, serial_stream_write, serial_stream_ioctl, false, true};

// The counters are queried on each access, so two reads in a row may differ as data moves.
hv_obj_t serial_get_in_waiting(hv_obj_t self_in) {
    return hv_obj_new_int_from_uint(common_hal_usb_cdc_serial_get_in_waiting(self_of(self_in)));
}
HV_DEFINE_CONST_FUN_OBJ_1(serial_get_in_waiting_obj, serial_get_in_waiting);

hv_obj_t serial_get_out_waiting(hv_obj_t self_in) {
    return hv_obj_new_int_from_uint(common_hal_usb_cdc_serial_get_out_waiting(self_of(self_in)));
}
HV_DEFINE_CONST_FUN_OBJ_1(serial_get_out_waiting_obj, serial_get_out_waiting);

hv_obj_t serial_get_connected(hv_obj_t self_in) {
    return hv_obj_new_bool(common_hal_usb_cdc_serial_get_connected(self_of(self_in)));
}
HV_DEFINE_CONST_FUN_OBJ_1(serial_get_connected_obj, serial_get_connected);

// Input and output are cleared by separate calls; neither reset touches the other direction.
hv_obj_t serial_reset_input_buffer(hv_obj_t self_in) {
    common_hal_usb_cdc_serial_reset_input_buffer(self_of(self_in));
    return hv_const_none;
}
HV_DEFINE_CONST_FUN_OBJ_1(serial_reset_input_buffer_obj, serial_reset_input_buffer);

hv_obj_t serial_reset_output_buffer(hv_obj_t self_in) {
    common_hal_usb_cdc_serial_reset_output_buffer(self_of(self_in));
    return hv_const_none;
}
HV_DEFINE_CONST_FUN_OBJ_1(serial_reset_output_buffer_obj, serial_reset_output_buffer);

// Timeouts in seconds; None means wait forever, kept by the port layer as a negative value.
hv_obj_t timeout_to_obj(hv_float_t seconds) { return seconds < 0 ? hv_const_none : hv_obj_new_float(seconds); }
// The inverse of timeout_to_obj: None becomes -1 and reads back as None. Zero is not negative, so
// it stays a real timeout of 0.0 and is not confused with waiting forever. Another negative
// number, say -2.5, is passed on as it is and counts as None when read.
hv_float_t timeout_from_obj(hv_obj_t value) {
    return value == hv_const_none ? (hv_float_t)-1 : hv_obj_get_float(value);
}

hv_obj_t serial_get_timeout(hv_obj_t self_in) {
    return timeout_to_obj(common_hal_usb_cdc_serial_get_timeout(self_of(self_in)));
}
HV_DEFINE_CONST_FUN_OBJ_1(serial_get_timeout_obj, serial_get_timeout);

// The value is converted before the channel is called, so something that is not a number raises
// and leaves the old timeout in force.
hv_obj_t serial_set_timeout(hv_obj_t self_in, hv_obj_t value) {
    common_hal_usb_cdc_serial_set_timeout(self_of(self_in), timeout_from_obj(value));
    return hv_const_none;
}
HV_DEFINE_CONST_FUN_OBJ_2(serial_set_timeout_obj, serial_set_timeout);

// The write timeout is held apart from the read timeout but follows the same None convention,
// through the same two helpers.
hv_obj_t serial_get_write_timeout(hv_obj_t self_in) {
    return timeout_to_obj(common_hal_usb_cdc_serial_get_write_timeout(self_of(self_in)));
}
HV_DEFINE_CONST_FUN_OBJ_1(serial_get_write_timeout_obj, serial_get_write_timeout);

hv_obj_t serial_set_write_timeout(hv_obj_t self_in, hv_obj_t value) {
    common_hal_usb_cdc_serial_set_write_timeout(self_of(self_in), timeout_from_obj(value));
    return hv_const_none;
}
HV_DEFINE_CONST_FUN_OBJ_2(serial_set_write_timeout_obj, serial_set_write_timeout);

// With None in the setter and deleter slots, the counters and the connected state are read only.
const hv_obj_property_t serial_in_waiting_obj = {
    {&hv_type_property}, {HV_ROM_PTR(&serial_get_in_waiting_obj), hv_const_none, hv_const_none}};
const hv_obj_property_t serial_out_waiting_obj = {
    {&hv_type_property}, {HV_ROM_PTR(&serial_get_out_waiting_obj), hv_const_none, hv_const_none}};
const hv_obj_property_t serial_connected_obj = {
    {&hv_type_property}, {HV_ROM_PTR(&serial_get_connected_obj), hv_const_none, hv_const_none}};
// The two timeouts have a setter as well, but still no deleter; assigning None is how a script
// removes the limit.
const hv_obj_property_t serial_timeout_obj = {
    {&hv_type_property}, {HV_ROM_PTR(&serial_get_timeout_obj), HV_ROM_PTR(&serial_set_timeout_obj), hv_const_none}};
const hv_obj_property_t serial_write_timeout_obj = {{&hv_type_property},
    {HV_ROM_PTR(&serial_get_write_timeout_obj), HV_ROM_PTR(&serial_set_write_timeout_obj), hv_const_none}};

// The line methods are the unbuffered variants, matching the iterator in the type below, so
// looping over the channel and calling readline can be mixed.
const hv_rom_map_elem_t serial_locals_table[] = {
    {HV_ROM_QSTR(HV_QSTR_read), HV_ROM_PTR(&hv_stream_read_obj)},
    {HV_ROM_QSTR(HV_QSTR_readinto), HV_ROM_PTR(&hv_stream_readinto_obj)},
    {HV_ROM_QSTR(HV_QSTR_readline), HV_ROM_PTR(&hv_stream_unbuffered_readline_obj)},
    {HV_ROM_QSTR(HV_QSTR_readlines), HV_ROM_PTR(&hv_stream_unbuffered_readlines_obj)},
    {HV_ROM_QSTR(HV_QSTR_write), HV_ROM_PTR(&hv_stream_write_obj)},
    {HV_ROM_QSTR(HV_QSTR_flush), HV_ROM_PTR(&hv_stream_flush_obj)},
    {HV_ROM_QSTR(HV_QSTR_in_waiting), HV_ROM_PTR(&serial_in_waiting_obj)},
    {HV_ROM_QSTR(HV_QSTR_out_waiting), HV_ROM_PTR(&serial_out_waiting_obj)},
    {HV_ROM_QSTR(HV_QSTR_reset_input_buffer), HV_ROM_PTR(&serial_reset_input_buffer_obj)},
    {HV_ROM_QSTR(HV_QSTR_reset_output_buffer), HV_ROM_PTR(&serial_reset_output_buffer_obj)},
    {HV_ROM_QSTR(HV_QSTR_timeout), HV_ROM_PTR(&serial_timeout_obj)},
    {HV_ROM_QSTR(HV_QSTR_write_timeout), HV_ROM_PTR(&serial_write_timeout_obj)},
    {HV_ROM_QSTR(HV_QSTR_connected), HV_ROM_PTR(&serial_connected_obj)},
};
HV_DEFINE_CONST_DICT(serial_locals_dict, serial_locals_table);

}  // namespace

// There is no make_new slot, so scripts cannot create a Serial by calling the type; they work with
// channel objects handed to them. The iterator flag belongs with the iter slot: iterating over a
// channel yields its lines.
HV_DEFINE_CONST_OBJ_TYPE(usb_cdc_serial_type, HV_QSTR_Serial, TYPEFLAG_SPECIAL_ACCESSORS | TYPEFLAG_ITER_IS_STREAM,
    iter, hv_stream_unbuffered_iter, protocol, &serial_stream_p, locals_dict, &serial_locals_dict);
