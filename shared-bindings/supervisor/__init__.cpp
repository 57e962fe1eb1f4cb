// The supervisor module: how the program talks to the workflow around it (run reason, reloads, the file to
// run next, settings, the last traceback, the status bar and light).
#include "shared-bindings/supervisor/__init__.h"

#include <string.h>

#include "extmod/vfs.h"
#include "py/argcheck.h"
#include "py/nlr.h"
#include "py/objfun.h"
#include "py/objmodule.h"
#include "py/objstr.h"
#include "py/runtime.h"
#include "supervisor/next_code.h"
#include "supervisor/port.h"
#include "supervisor/reload.h"
#include "supervisor/settings.h"
#include "supervisor/shared/display_terminal.h"
#include "supervisor/shared/status_bar.h"
#include "supervisor/shared/tick.h"

namespace {

// Builds the supervisor module: its functions, the RunReason enumeration and the globals table
// that publishes them next to the runtime and status_bar objects. Most functions convert Python
// arguments and pass them to the supervisor's C++ functions. Setting the next code file does more:
// it checks its arguments, then packs them into one block from the port allocator and leaves that
// block in the global next_code_configuration. That global owns the block until the next call that
// passes the checks frees it.
void run_reason_print(const hv_print_t *print, hv_obj_t self_in, hv_print_kind_t kind) {
    ondrel_enum_obj_print_helper(HV_QSTR_supervisor, print, self_in, kind);
}

// Members in value order: the run reasons of the main cycle.
const ondrel_enum_obj_t run_reason_members[] = {
    {{&supervisor_run_reason_type}, RUN_REASON_STARTUP, HV_QSTR_STARTUP},
    {{&supervisor_run_reason_type}, RUN_REASON_AUTO_RELOAD, HV_QSTR_AUTO_RELOAD},
    {{&supervisor_run_reason_type}, RUN_REASON_SUPERVISOR_RELOAD, HV_QSTR_SUPERVISOR_RELOAD},
    {{&supervisor_run_reason_type}, RUN_REASON_REPL_RELOAD, HV_QSTR_REPL_RELOAD},
};

// Entries point into run_reason_members by position, so reordering that array means changing the
// indexes here. Otherwise a name such as AUTO_RELOAD would yield another reason.
const hv_rom_map_elem_t run_reason_locals_table[] = {
    {HV_ROM_QSTR(HV_QSTR_STARTUP), HV_ROM_PTR(&run_reason_members[0])},
    {HV_ROM_QSTR(HV_QSTR_AUTO_RELOAD), HV_ROM_PTR(&run_reason_members[1])},
    {HV_ROM_QSTR(HV_QSTR_SUPERVISOR_RELOAD), HV_ROM_PTR(&run_reason_members[2])},
    {HV_ROM_QSTR(HV_QSTR_REPL_RELOAD), HV_ROM_PTR(&run_reason_members[3])},
};
HV_DEFINE_CONST_DICT(run_reason_locals_dict, run_reason_locals_table);

// Passes the constant that also backs RunReason.SUPERVISOR_RELOAD, which sets a reload asked for
// by the program apart from the other reasons.
hv_obj_t supervisor_reload() {
    reload_initiate(RUN_REASON_SUPERVISOR_RELOAD);
    return hv_const_none;
}
HV_DEFINE_CONST_FUN_OBJ_0(supervisor_reload_obj, supervisor_reload);

// The millisecond clock offset so that it wraps to 0 65536 ms after start, kept to 29 bits so the value
// is always a small integer.
hv_obj_t supervisor_ticks_ms() {
    // At 0 ms the result is 0x1FFF0000, at 65535 ms it is 0x1FFFFFFF, and at 65536 ms the sum
    // 0x20000000 is masked to 0. Cutting the clock to 32 bits causes no extra jump, because 2^32
    // is a multiple of the 2^29 ms period. Callers must compare ticks modulo 2^29.
    uint32_t ms = (uint32_t)supervisor_ticks_ms64();
    return HV_OBJ_NEW_SMALL_INT((hv_int_t)((ms + 0x1FFF0000u) & 0x1FFFFFFFu));
}
HV_DEFINE_CONST_FUN_OBJ_0(supervisor_ticks_ms_obj, supervisor_ticks_ms);

hv_obj_t supervisor_get_previous_traceback() {
    // A null pointer and an empty text both mean there is no traceback, so the program sees None
    // and never an empty string.
    if (prev_traceback_string == nullptr || prev_traceback_string[0] == '\0') {
        return hv_const_none;
    }
    return hv_obj_new_str(prev_traceback_string, strlen(prev_traceback_string));
}
HV_DEFINE_CONST_FUN_OBJ_0(supervisor_get_previous_traceback_obj, supervisor_get_previous_traceback);

// Looks up one setting by key. The default is returned as the very object the caller passed,
// without conversion.
hv_obj_t supervisor_get_setting(size_t n_args, const hv_obj_t *args, hv_map_t *kw_args) {
    enum { ARG_key, ARG_default };
    static const hv_arg_t allowed[] = {
        {HV_QSTR_key, HV_ARG_OBJ | HV_ARG_REQUIRED, {.u_obj = HV_OBJ_NULL}},
        {HV_QSTR_default, HV_ARG_OBJ, {.u_rom_obj = hv_const_none}},
    };
    hv_arg_val_t vals[HV_ARRAY_SIZE(allowed)];
    hv_arg_parse_all(n_args, args, kw_args, HV_ARRAY_SIZE(allowed), allowed, vals);
    hv_obj_t value = hv_const_none;
    switch (settings_get_obj(hv_obj_str_get_str(vals[ARG_key].u_obj), &value)) {
        case SETTINGS_OK:
            return value;
        // A failed open and a missing key are treated alike: get_setting("X", 5) gives 5 in both
        // cases, and None if no default was passed. Other failures raise ValueError, so a bad
        // value is not hidden behind the default.
        case SETTINGS_ERR_OPEN:
        case SETTINGS_ERR_NOT_FOUND:
            return vals[ARG_default].u_obj;
        default:
            hv_raise_ValueError_varg(HV_ERROR_TEXT("Invalid %q"), HV_QSTR_value);
    }
}
HV_DEFINE_CONST_FUN_OBJ_KW(supervisor_get_setting_obj, 0, supervisor_get_setting);

// Lays the console's display terminal out again for a display of the given size.
hv_obj_t supervisor_reset_terminal(hv_obj_t x_pixels, hv_obj_t y_pixels) {
    // Both sizes are converted before the terminal is stopped, so an argument that is not an
    // integer raises while the old terminal is still in place.
    uint16_t width = (uint16_t)hv_obj_get_int(x_pixels);
    uint16_t height = (uint16_t)hv_obj_get_int(y_pixels);
    supervisor_stop_terminal();
    supervisor_start_terminal(width, height);
    return hv_const_none;
}
HV_DEFINE_CONST_FUN_OBJ_2(supervisor_reset_terminal_obj, supervisor_reset_terminal);

// Accepts any positional and keyword arguments, so every call ends in NotImplementedError and not
// in a complaint about its arguments.
hv_obj_t supervisor_set_usb_identification(size_t n_args, const hv_obj_t *args, hv_map_t *kw_args) {
    (void)n_args;
    (void)args;
    (void)kw_args;
    hv_raise_NotImplementedError(nullptr);
}
HV_DEFINE_CONST_FUN_OBJ_KW(supervisor_set_usb_identification_obj, 0, supervisor_set_usb_identification);

// None, or any object that shares the string type's binary operation (str and bytes); else TypeError.
void check_str_or_none(hv_obj_t obj, qstr arg_name) {
    // Interned strings are tested first because they are not heap objects and would fail the
    // hv_obj_is_obj test below.
    if (obj == hv_const_none || hv_obj_is_qstr(obj)) {
        return;
    }
    // hv_obj_is_obj guards the slot lookup; small integers stop there and go on to the TypeError.
    if (hv_obj_is_obj(obj) && HV_OBJ_TYPE_GET_SLOT_OR_NULL(hv_obj_get_type(obj), binary_op) == hv_obj_str_binary_op) {
        return;
    }
    hv_raise_TypeError_varg(HV_ERROR_TEXT("%q must be of type %q or %q, not %q"), arg_name, HV_QSTR_str, HV_QSTR_None,
        hv_obj_get_type_qstr(obj));
}

// True when an os.stat of the path succeeds; the empty path is the current directory.
bool path_exists(const char *path, size_t len) {
    // nlr_push returns 0 when the handler is set up; an exception raised by the stat jumps back
    // here with a nonzero result, which leads to false. On the normal path nlr_pop must run before
    // the return, because the handler lives in this stack frame. Any exception counts as a path
    // that does not exist, not only a missing file.
    nlr_buf_t nlr;
    if (nlr_push(&nlr) == 0) {
        common_hal_os_stat(len == 0 ? common_hal_os_getcwd() : hv_obj_new_str(path, len));
        nlr_pop();
        return true;
    }
    return false;
}

// Replaces the stored choice of what runs next. Checks come first, then the old block is freed,
// then a new one is built and published.
hv_obj_t supervisor_set_next_code_file(size_t n_args, const hv_obj_t *args, hv_map_t *kw_args) {
    enum {
        ARG_filename,
        ARG_working_directory,
        ARG_reload_on_success,
        ARG_reload_on_error,
        ARG_sticky_on_success,
        ARG_sticky_on_error,
        ARG_sticky_on_reload,
    };
    static const hv_arg_t allowed[] = {
        {HV_QSTR_filename, HV_ARG_OBJ | HV_ARG_REQUIRED, {.u_rom_obj = hv_const_none}},
        {HV_QSTR_working_directory, HV_ARG_OBJ | HV_ARG_KW_ONLY, {.u_rom_obj = hv_const_none}},
        {HV_QSTR_reload_on_success, HV_ARG_BOOL | HV_ARG_KW_ONLY, {.u_bool = false}},
        {HV_QSTR_reload_on_error, HV_ARG_BOOL | HV_ARG_KW_ONLY, {.u_bool = false}},
        {HV_QSTR_sticky_on_success, HV_ARG_BOOL | HV_ARG_KW_ONLY, {.u_bool = false}},
        {HV_QSTR_sticky_on_error, HV_ARG_BOOL | HV_ARG_KW_ONLY, {.u_bool = false}},
        {HV_QSTR_sticky_on_reload, HV_ARG_BOOL | HV_ARG_KW_ONLY, {.u_bool = false}},
    };
    hv_arg_val_t vals[HV_ARRAY_SIZE(allowed)];
    hv_arg_parse_all(n_args, args, kw_args, HV_ARRAY_SIZE(allowed), allowed, vals);
    hv_obj_t filename_obj = vals[ARG_filename].u_obj;
    hv_obj_t dir_obj = vals[ARG_working_directory].u_obj;
    check_str_or_none(filename_obj, HV_QSTR_filename);
    check_str_or_none(dir_obj, HV_QSTR_working_directory);

    uint8_t options = 0;
    if (vals[ARG_reload_on_success].u_bool) options |= SUPERVISOR_NEXT_CODE_OPT_RELOAD_ON_SUCCESS;
    if (vals[ARG_reload_on_error].u_bool) options |= SUPERVISOR_NEXT_CODE_OPT_RELOAD_ON_ERROR;
    if (vals[ARG_sticky_on_success].u_bool) options |= SUPERVISOR_NEXT_CODE_OPT_STICKY_ON_SUCCESS;
    if (vals[ARG_sticky_on_error].u_bool) options |= SUPERVISOR_NEXT_CODE_OPT_STICKY_ON_ERROR;
    if (vals[ARG_sticky_on_reload].u_bool) options |= SUPERVISOR_NEXT_CODE_OPT_STICKY_ON_RELOAD;

    // None becomes the empty name, which path_exists turns into the current directory, so clearing
    // the file name normally passes the check below.
    size_t name_len = 0;
    const char *name = filename_obj == hv_const_none ? "" : hv_obj_str_get_data(filename_obj, &name_len);
    // A name with a NUL inside could not be stored as it was given.
    if (memchr(name, '\0', name_len) != nullptr || !path_exists(name, name_len)) {
        hv_raise_ValueError(HV_ERROR_TEXT("File not found"));
    }
    // A null dir means no working directory was given. An empty string is a different case: dir is
    // non-null with length 0, and it is stored as an empty string.
    size_t dir_len = 0;
    const char *dir = nullptr;
    if (dir_obj != hv_const_none) {
        dir = hv_obj_str_get_data(dir_obj, &dir_len);
        if (memchr(dir, '\0', dir_len) != nullptr || !path_exists(dir, dir_len)) {
            hv_raise_ValueError_varg(HV_ERROR_TEXT("Invalid %q"), HV_QSTR_working_directory);
        }
    }

    // Everything that rejects an argument is above this point, so a refused call leaves the
    // earlier configuration untouched. The pointer is cleared right after the free because the
    // early return and the failed allocation below would otherwise leave it pointing at released
    // memory.
    port_free(next_code_configuration);
    next_code_configuration = nullptr;
    // With no name and no options there is nothing to keep, so set_next_code_file(None) simply
    // clears the configuration.
    if (options == 0 && name_len == 0) {
        return hv_const_none;
    }
    // The struct and both strings share one block, so a single port_free releases them all. For
    // "main.py" and "/lib" that is the struct plus 7 + 1 and 4 + 1 bytes, 13 in all.
    size_t size = sizeof(supervisor_next_code_info_t) + name_len + 1 + (dir != nullptr ? dir_len + 1 : 0);
    uint8_t *block = (uint8_t *)port_malloc(size, false);
    if (block == nullptr) {
        m_malloc_fail(size);
    }
    supervisor_next_code_info_t *info = (supervisor_next_code_info_t *)block;
    char *name_copy = (char *)(block + sizeof(supervisor_next_code_info_t));
    memcpy(name_copy, name, name_len);
    name_copy[name_len] = '\0';
    char *dir_copy = nullptr;
    if (dir != nullptr) {
        // The directory starts just past the name's terminator: with a 7-byte name it begins 8
        // bytes after name_copy.
        dir_copy = name_copy + name_len + 1;
        memcpy(dir_copy, dir, dir_len);
        dir_copy[dir_len] = '\0';
    }
    // Both pointers lead into this same block and must not be freed on their own. A missing name
    // is stored as an empty string, a missing directory as null.
    info->filename = name_copy;
    info->working_directory = dir_copy;
    info->options = options | SUPERVISOR_NEXT_CODE_OPT_NEWLY_SET;
    // Published last, when every field has been filled in.
    next_code_configuration = info;
    return hv_const_none;
}
HV_DEFINE_CONST_FUN_OBJ_KW(supervisor_set_next_code_file_obj, 0, supervisor_set_next_code_file);

// runtime and status_bar are ready-made instances, while RunReason is a type. SafeModeReason is
// present as a name but holds None.
const hv_rom_map_elem_t supervisor_module_globals_table[] = {
    {HV_ROM_QSTR(HV_QSTR___name__), HV_ROM_QSTR(HV_QSTR_supervisor)},
    {HV_ROM_QSTR(HV_QSTR_runtime), HV_ROM_PTR(&supervisor_runtime_obj)},
    {HV_ROM_QSTR(HV_QSTR_reload), HV_ROM_PTR(&supervisor_reload_obj)},
    {HV_ROM_QSTR(HV_QSTR_RunReason), HV_ROM_PTR(&supervisor_run_reason_type)},
    {HV_ROM_QSTR(HV_QSTR_SafeModeReason), hv_const_none},
    {HV_ROM_QSTR(HV_QSTR_set_next_code_file), HV_ROM_PTR(&supervisor_set_next_code_file_obj)},
    {HV_ROM_QSTR(HV_QSTR_ticks_ms), HV_ROM_PTR(&supervisor_ticks_ms_obj)},
    {HV_ROM_QSTR(HV_QSTR_get_previous_traceback), HV_ROM_PTR(&supervisor_get_previous_traceback_obj)},
    {HV_ROM_QSTR(HV_QSTR_get_setting), HV_ROM_PTR(&supervisor_get_setting_obj)},
    {HV_ROM_QSTR(HV_QSTR_reset_terminal), HV_ROM_PTR(&supervisor_reset_terminal_obj)},
    {HV_ROM_QSTR(HV_QSTR_set_usb_identification), HV_ROM_PTR(&supervisor_set_usb_identification_obj)},
    {HV_ROM_QSTR(HV_QSTR_status_bar), HV_ROM_PTR(&shared_module_supervisor_status_bar_obj)},
};
HV_DEFINE_CONST_DICT(supervisor_module_globals, supervisor_module_globals_table);

}  // namespace

HV_DEFINE_CONST_OBJ_TYPE(
    supervisor_run_reason_type, HV_QSTR_RunReason, 0, print, run_reason_print, locals_dict, &run_reason_locals_dict);

// Turns the current reason's number into its RunReason member; the run_reason getter of
// supervisor.runtime returns this result.
hv_obj_t supervisor_run_reason_obj(void) {
    return ondrel_enum_find(&supervisor_run_reason_type, supervisor_get_run_reason());
}

HV_DEFINE_BUILTIN_MODULE(hv_module_supervisor, supervisor_module_globals);
HV_REGISTER_MODULE(supervisor, hv_module_supervisor);
