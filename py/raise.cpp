// Raising exceptions from native code, and the pending exception set from interrupt context.
#include <stdarg.h>

#include "py/hal.h"
#include "py/objexcept.h"
#include "py/runtime.h"
#include "py/state.h"

// Throws an exception object that already exists. The raising functions below build their object
// first and end in the same nlr_jump, which does not come back to its caller.
void hv_raise_o(hv_obj_t exc) { nlr_jump(exc); }

void hv_raise_type(const hv_obj_type_t *exc_type) { nlr_jump(hv_obj_new_exception(exc_type)); }

void hv_raise_msg(const hv_obj_type_t *exc_type, hv_rom_error_text_t msg) {
    // A null message gives an exception without arguments. No return is needed after it, because
    // hv_raise_type leaves by a jump.
    if (msg == nullptr) {
        hv_raise_type(exc_type);
    }
    nlr_jump(hv_obj_new_exception_msg(exc_type, msg));
}

void hv_raise_msg_vlist(const hv_obj_type_t *exc_type, hv_rom_error_text_t fmt, va_list args) {
    nlr_jump(hv_obj_new_exception_msg_vlist(exc_type, fmt, args));
}

void hv_raise_msg_varg(const hv_obj_type_t *exc_type, hv_rom_error_text_t fmt, ...) {
    va_list args;
    va_start(args, fmt);
    hv_raise_msg_vlist(exc_type, fmt, args);
}

void hv_raise_msg_str(const hv_obj_type_t *exc_type, const char *msg) {
    // The text goes through "%s" instead of serving as the format itself, so a message such as
    // "50% done" is copied literally and its percent sign does not consume a missing argument.
    hv_raise_msg_varg(exc_type, HV_ERROR_TEXT("%s"), msg);
}

void hv_raise_type_arg(const hv_obj_type_t *exc_type, hv_obj_t arg) {
    nlr_jump(hv_obj_new_exception_arg1(exc_type, arg));
}

void hv_raise_ValueError(hv_rom_error_text_t msg) { hv_raise_msg(&hv_type_ValueError, msg); }

void hv_raise_TypeError(hv_rom_error_text_t msg) { hv_raise_msg(&hv_type_TypeError, msg); }

void hv_raise_AttributeError(hv_rom_error_text_t msg) { hv_raise_msg(&hv_type_AttributeError, msg); }

void hv_raise_RuntimeError(hv_rom_error_text_t msg) { hv_raise_msg(&hv_type_RuntimeError, msg); }

void hv_raise_IndexError(hv_rom_error_text_t msg) { hv_raise_msg(&hv_type_IndexError, msg); }

void hv_raise_NotImplementedError(hv_rom_error_text_t msg) { hv_raise_msg(&hv_type_NotImplementedError, msg); }

void hv_raise_ConnectionError(hv_rom_error_text_t msg) { hv_raise_msg(&hv_type_ConnectionError, msg); }

// The first parameter names the function and the second picks the exception type: (ValueError,
// ValueError) defines hv_raise_ValueError_varg, which formats its arguments and raises
// hv_type_ValueError.
#define DEFINE_RAISE_VARG(name, type) \
    void hv_raise_##name##_varg(hv_rom_error_text_t fmt, ...) { \
        va_list args; \
        va_start(args, fmt); \
        hv_raise_msg_vlist(&hv_type_##type, fmt, args); \
    }
DEFINE_RAISE_VARG(ValueError, ValueError)
DEFINE_RAISE_VARG(TypeError, TypeError)
DEFINE_RAISE_VARG(IndexError, IndexError)
DEFINE_RAISE_VARG(RuntimeError, RuntimeError)
DEFINE_RAISE_VARG(NotImplementedError, NotImplementedError)
DEFINE_RAISE_VARG(OverflowError, OverflowError)

void hv_raise_StopIteration(hv_obj_t arg) {
    // Null means no value was given; None is an ordinary argument and is kept in the exception.
    if (arg == HV_OBJ_NULL) {
        hv_raise_type(&hv_type_StopIteration);
    }
    hv_raise_type_arg(&hv_type_StopIteration, arg);
}

void hv_raise_OSError(int errno_) { hv_raise_type_arg(&hv_type_OSError, hv_obj_new_small_int(errno_)); }

void hv_raise_OSError_msg(hv_rom_error_text_t msg) { hv_raise_msg(&hv_type_OSError, msg); }

void hv_raise_OSError_errno_str(int errno_, hv_obj_t str) {
    hv_obj_t args[2] = {hv_obj_new_small_int(errno_), str};
    nlr_jump(hv_obj_new_exception_args(&hv_type_OSError, 2, args));
}

void hv_raise_ZeroDivisionError(void) { hv_raise_msg(&hv_type_ZeroDivisionError, HV_ERROR_TEXT("division by zero")); }

void hv_raise_TypeError_int_conversion(hv_const_obj_t arg) {
    hv_raise_msg_varg(&hv_type_TypeError, HV_ERROR_TEXT("can't convert %s to int"), hv_obj_get_type_str(arg));
}

void hv_raise_recursion_depth(void) { hv_raise_RuntimeError(HV_ERROR_TEXT("maximum recursion depth exceeded")); }

// ---- The pending exception ----

void hv_sched_keyboard_interrupt(void) {
    // Uses the exception object embedded in the state, so nothing is allocated here. Two requests
    // before the first is handled collapse into one.
    hv_obj_exception_t *kbd = &HV_STATE_VM(hv_kbd_exception);
    // Drops the traceback of an earlier raise of this same object.
    kbd->traceback = const_cast<hv_obj_traceback_t *>(&hv_const_empty_traceback_obj);
    // Published last, when the object is ready to be thrown.
    HV_STATE_THREAD(hv_pending_exception) = HV_OBJ_FROM_PTR(kbd);
}

void hv_handle_pending_internal(int behaviour) {
    if (behaviour == HV_HANDLE_PENDING_CALLBACKS_ONLY) {
        return;
    }
    // Reading and clearing form one step with respect to interrupts; otherwise an exception set
    // between the two would be wiped out unseen.
    hv_hal_critical_enter();
    hv_obj_t pending = HV_STATE_THREAD(hv_pending_exception);
    HV_STATE_THREAD(hv_pending_exception) = HV_OBJ_NULL;
    hv_hal_critical_exit();
    // The jump waits until the critical section is left, since it would skip the exit. With
    // another behaviour value that gets this far, the pending exception has been cleared and is
    // dropped.
    if (pending != HV_OBJ_NULL && behaviour == HV_HANDLE_PENDING_CALLBACKS_AND_EXCEPTIONS) {
        nlr_jump(pending);
    }
}
