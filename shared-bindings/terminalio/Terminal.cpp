// terminalio.Terminal: construction with its checks, the stream protocol (writes and the poll request) and
// the cursor position.
#include "shared-bindings/terminalio/Terminal.h"

#include "py/argcheck.h"
#include "py/objfun.h"
#include "py/objtype.h"
#include "py/runtime.h"
#include "py/stream.h"
#include "shared-bindings/displayio/TileGrid.h"
#include "shared-bindings/fontio/BuiltinFont.h"
#include "shared-bindings/lvfontio/OnDiskFont.h"
#include "shared-module/terminalio/Terminal.h"

namespace {

// The poll request's flag (argument and answer): the stream can be written.
constexpr uintptr_t poll_writable = 4;

// The stream callbacks and the cursor getters all unwrap the object through hv_stream_self before
// the cast.
terminalio_terminal_obj_t *self_of(hv_obj_t self_in) {
    return (terminalio_terminal_obj_t *)HV_OBJ_TO_PTR(hv_stream_self(self_in));
}

// The constructor takes these two font types and no others, so a new font class has to be added
// here before a terminal can use it.
bool is_font(hv_obj_t font) {
    return hv_obj_is_type(font, &fontio_builtinfont_type) || hv_obj_is_type(font, &lvfontio_ondiskfont_type);
}

// All arguments are checked before the object is allocated, so a refused argument raises without
// leaving a half-built terminal behind.
hv_obj_t terminal_make_new(const hv_obj_type_t *type, size_t n_args, size_t n_kw, const hv_obj_t *all_args) {
    enum { ARG_scroll_area, ARG_font, ARG_status_bar };
    static const hv_arg_t allowed[] = {
        {HV_QSTR_scroll_area, HV_ARG_REQUIRED | HV_ARG_OBJ, {.u_obj = HV_OBJ_NULL}},
        {HV_QSTR_font, HV_ARG_REQUIRED | HV_ARG_OBJ, {.u_obj = HV_OBJ_NULL}},
        {HV_QSTR_status_bar, HV_ARG_OBJ | HV_ARG_KW_ONLY, {.u_obj = hv_const_none}},
    };
    hv_arg_val_t args[HV_ARRAY_SIZE(allowed)];
    hv_arg_parse_all_kw_array(n_args, n_kw, all_args, HV_ARRAY_SIZE(allowed), allowed, args);
    displayio_tilegrid_t *scroll_area = (displayio_tilegrid_t *)HV_OBJ_TO_PTR(
        hv_arg_validate_type(args[ARG_scroll_area].u_obj, &displayio_tilegrid_type, HV_QSTR_scroll_area));
    // A null pointer stands for "no status bar" and is what the construct call receives when the
    // argument is None or left out.
    displayio_tilegrid_t *status_bar = nullptr;
    if (args[ARG_status_bar].u_obj != hv_const_none) {
        status_bar = (displayio_tilegrid_t *)HV_OBJ_TO_PTR(
            hv_arg_validate_type(args[ARG_status_bar].u_obj, &displayio_tilegrid_type, HV_QSTR_status_bar));
    }
    hv_obj_t font = args[ARG_font].u_obj;
    if (!is_font(font)) hv_raise_TypeError_varg(HV_ERROR_TEXT("unsupported %q type"), HV_QSTR_font);
    // The grid needs at least two tiles in total, in either direction: 2 by 1 passes, 1 by 1
    // raises. The cast comes before the multiplication so that the product is computed as
    // hv_int_t.
    hv_arg_validate_int_min(
        (hv_int_t)scroll_area->width_in_tiles * scroll_area->height_in_tiles, 2, HV_QSTR_scroll_area_area);
    terminalio_terminal_obj_t *self = hv_obj_malloc(terminalio_terminal_obj_t, type);
    common_hal_terminalio_terminal_construct(self, scroll_area, font, status_bar);
    return HV_OBJ_FROM_PTR(self);
}

hv_uint_t terminal_stream_write(hv_obj_t self_in, const void *buf, hv_uint_t size, int *errcode) {
    (void)errcode;
    return common_hal_terminalio_terminal_write(self_of(self_in), (const uint8_t *)buf, size);
}

// Polling is the one request answered; anything else reports HV_EINVAL through errcode and returns
// the stream error value.
hv_uint_t terminal_stream_ioctl(hv_obj_t self_in, hv_uint_t request, uintptr_t arg, int *errcode) {
    if (request != HV_STREAM_POLL) {
        *errcode = HV_EINVAL;
        return HV_STREAM_ERROR;
    }
    hv_uint_t ready = 0;
    // The answer holds only flags the caller asked for. With arg 5 the result is 4 or 0, depending
    // on readiness; with arg 1 it is 0 and the terminal is not even queried.
    if ((arg & poll_writable) && common_hal_terminalio_terminal_ready_to_tx(self_of(self_in))) {
        ready |= poll_writable;
    }
    return ready;
}

// The read slot is null, since a terminal only takes output.
const hv_stream_p_t terminal_stream_p = {0, nullptr, terminal_stream_write, terminal_stream_ioctl, false, false};

hv_obj_t terminal_get_cursor_x(hv_obj_t self_in) {
    return HV_OBJ_NEW_SMALL_INT(common_hal_terminalio_terminal_get_cursor_x(self_of(self_in)));
}
HV_DEFINE_CONST_FUN_OBJ_1(terminal_get_cursor_x_obj, terminal_get_cursor_x);
// The two None entries are the missing setter and deleter, which makes the property read only.
const hv_obj_property_t terminal_cursor_x_obj = {
    {&hv_type_property}, {HV_ROM_PTR(&terminal_get_cursor_x_obj), hv_const_none, hv_const_none}};

hv_obj_t terminal_get_cursor_y(hv_obj_t self_in) {
    return HV_OBJ_NEW_SMALL_INT(common_hal_terminalio_terminal_get_cursor_y(self_of(self_in)));
}
HV_DEFINE_CONST_FUN_OBJ_1(terminal_get_cursor_y_obj, terminal_get_cursor_y);
const hv_obj_property_t terminal_cursor_y_obj = {
    {&hv_type_property}, {HV_ROM_PTR(&terminal_get_cursor_y_obj), hv_const_none, hv_const_none}};

// The generic stream write reaches terminal_stream_write through the type's protocol slot, so no
// separate write wrapper is needed.
const hv_rom_map_elem_t terminal_locals_table[] = {
    {HV_ROM_QSTR(HV_QSTR_write), HV_ROM_PTR(&hv_stream_write_obj)},
    {HV_ROM_QSTR(HV_QSTR_cursor_x), HV_ROM_PTR(&terminal_cursor_x_obj)},
    {HV_ROM_QSTR(HV_QSTR_cursor_y), HV_ROM_PTR(&terminal_cursor_y_obj)},
};
HV_DEFINE_CONST_DICT(terminal_locals_dict, terminal_locals_table);

}  // namespace

HV_DEFINE_CONST_OBJ_TYPE(terminalio_terminal_type, HV_QSTR_Terminal, TYPEFLAG_SPECIAL_ACCESSORS, make_new,
    terminal_make_new, protocol, &terminal_stream_p, locals_dict, &terminal_locals_dict);
