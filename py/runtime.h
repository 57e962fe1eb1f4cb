// Raising exceptions from native code, and the pending (asynchronous) exception.
//
// Every raise helper ends with a non-local jump (py/nlr.h) and never returns. Messages are compressed
// formats written HV_ERROR_TEXT("..."); a null message raises the type without arguments.
#pragma once

#include <stdarg.h>

#include "py/nlr.h"
#include "py/obj.h"
#include "py/objexcept.h"

[[noreturn]] void hv_raise_o(hv_obj_t exc);  // raises an exception instance or class
[[noreturn]] void hv_raise_msg(const hv_obj_type_t *exc_type, hv_rom_error_text_t msg);
[[noreturn]] void hv_raise_msg_varg(const hv_obj_type_t *exc_type, hv_rom_error_text_t fmt, ...);
[[noreturn]] void hv_raise_msg_vlist(const hv_obj_type_t *exc_type, hv_rom_error_text_t fmt, va_list args);
[[noreturn]] void hv_raise_msg_str(const hv_obj_type_t *exc_type, const char *msg);
[[noreturn]] void hv_raise_type_arg(const hv_obj_type_t *exc_type, hv_obj_t arg);
[[noreturn]] void hv_raise_type(const hv_obj_type_t *exc_type);

[[noreturn]] void hv_raise_ValueError(hv_rom_error_text_t msg);
[[noreturn]] void hv_raise_TypeError(hv_rom_error_text_t msg);
[[noreturn]] void hv_raise_AttributeError(hv_rom_error_text_t msg);
[[noreturn]] void hv_raise_RuntimeError(hv_rom_error_text_t msg);
[[noreturn]] void hv_raise_IndexError(hv_rom_error_text_t msg);
[[noreturn]] void hv_raise_NotImplementedError(hv_rom_error_text_t msg);
[[noreturn]] void hv_raise_ConnectionError(hv_rom_error_text_t msg);
[[noreturn]] void hv_raise_ValueError_varg(hv_rom_error_text_t fmt, ...);
[[noreturn]] void hv_raise_TypeError_varg(hv_rom_error_text_t fmt, ...);
[[noreturn]] void hv_raise_IndexError_varg(hv_rom_error_text_t fmt, ...);
[[noreturn]] void hv_raise_RuntimeError_varg(hv_rom_error_text_t fmt, ...);
[[noreturn]] void hv_raise_NotImplementedError_varg(hv_rom_error_text_t fmt, ...);
[[noreturn]] void hv_raise_OverflowError_varg(hv_rom_error_text_t fmt, ...);
[[noreturn]] void hv_raise_StopIteration(hv_obj_t arg);  // null: without arguments
[[noreturn]] void hv_raise_OSError(int errno_);
[[noreturn]] void hv_raise_OSError_msg(hv_rom_error_text_t msg);
[[noreturn]] void hv_raise_OSError_errno_str(int errno_, hv_obj_t str);
[[noreturn]] void hv_raise_ZeroDivisionError(void);
[[noreturn]] void hv_raise_TypeError_int_conversion(hv_const_obj_t arg);
[[noreturn]] void hv_raise_recursion_depth(void);

// The pending exception: set from interrupt context, raised at the virtual machine's next check point.
void hv_sched_keyboard_interrupt(void);
enum : int {
    HV_HANDLE_PENDING_CALLBACKS_ONLY = 0,
    HV_HANDLE_PENDING_CALLBACKS_AND_EXCEPTIONS = 1,
    HV_HANDLE_PENDING_CALLBACKS_AND_CLEAR_EXCEPTIONS = 2,
};
void hv_handle_pending_internal(int behaviour);
inline void hv_handle_pending(bool raise_exc) {
    hv_handle_pending_internal(raise_exc ? HV_HANDLE_PENDING_CALLBACKS_AND_EXCEPTIONS
                                         : HV_HANDLE_PENDING_CALLBACKS_AND_CLEAR_EXCEPTIONS);
}
