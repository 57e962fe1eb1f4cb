// Exception objects, their traceback records and the built-in exception types.
//
// Creating an exception never raises MemoryError itself: when the heap cannot supply the record, the
// pre-allocated emergency exception of the interpreter state is used (shared by later failures too); when it
// cannot supply the argument tuple the exception has no arguments; a message that does not fit is cut short;
// traceback entries that cannot be stored are dropped.
#pragma once

#include "py/obj.h"

// A traceback: word triplets (source file qstr, line, block qstr; block 0 = none), the innermost frame first.
typedef struct hv_obj_traceback_t {
    hv_obj_base_t base;
    size_t alloc : 16;  // words in data
    size_t len : 16;    // words used, a multiple of 3
    size_t *data;
} hv_obj_traceback_t;
static_assert(sizeof(hv_obj_traceback_t) == 12, "a traceback record is 3 words");

typedef struct hv_obj_exception_t {
    hv_obj_base_t base;                  // the exception class
    hv_obj_tuple_t *args;                // the shared empty tuple when none
    hv_obj_traceback_t *traceback;       // the shared empty traceback when none
    struct hv_obj_exception_t *cause;    // __cause__, or null
    struct hv_obj_exception_t *context;  // __context__, or null
    bool suppress_context;               // __suppress_context__
    bool marked;                         // being printed as part of a chain (stops cycles)
} hv_obj_exception_t;
static_assert(sizeof(hv_obj_exception_t) == 24, "an exception record is 24 bytes");

extern const hv_obj_traceback_t hv_const_empty_traceback_obj;
extern const hv_obj_type_t hv_type_traceback;
extern const hv_obj_tuple_t hv_const_empty_tuple_obj;  // with the tuple type
#define hv_const_empty_tuple (HV_OBJ_FROM_PTR(&hv_const_empty_tuple_obj))

// The built-in exception types.
extern const hv_obj_type_t hv_type_BaseException;
extern const hv_obj_type_t hv_type_Exception;
extern const hv_obj_type_t hv_type_ArithmeticError;
extern const hv_obj_type_t hv_type_OverflowError;
extern const hv_obj_type_t hv_type_ZeroDivisionError;
extern const hv_obj_type_t hv_type_AssertionError;
extern const hv_obj_type_t hv_type_AttributeError;
extern const hv_obj_type_t hv_type_EOFError;
extern const hv_obj_type_t hv_type_ImportError;
extern const hv_obj_type_t hv_type_MemoryError;
extern const hv_obj_type_t hv_type_NameError;
extern const hv_obj_type_t hv_type_LookupError;
extern const hv_obj_type_t hv_type_IndexError;
extern const hv_obj_type_t hv_type_KeyError;
extern const hv_obj_type_t hv_type_OSError;
extern const hv_obj_type_t hv_type_ConnectionError;
extern const hv_obj_type_t hv_type_BrokenPipeError;
extern const hv_obj_type_t hv_type_TimeoutError;
extern const hv_obj_type_t hv_type_RuntimeError;
extern const hv_obj_type_t hv_type_NotImplementedError;
extern const hv_obj_type_t hv_type_StopAsyncIteration;
extern const hv_obj_type_t hv_type_StopIteration;
extern const hv_obj_type_t hv_type_SyntaxError;
extern const hv_obj_type_t hv_type_IndentationError;
extern const hv_obj_type_t hv_type_TypeError;
extern const hv_obj_type_t hv_type_ValueError;
extern const hv_obj_type_t hv_type_UnicodeError;
extern const hv_obj_type_t hv_type_Warning;
extern const hv_obj_type_t hv_type_FutureWarning;
extern const hv_obj_type_t hv_type_GeneratorExit;
extern const hv_obj_type_t hv_type_KeyboardInterrupt;
extern const hv_obj_type_t hv_type_ReloadException;
extern const hv_obj_type_t hv_type_SystemExit;

// Slots shared by every exception type (also by exception types defined in modules).
hv_obj_t hv_obj_exception_make_new(const hv_obj_type_t *type, size_t n_args, size_t n_kw, const hv_obj_t *args);
void hv_obj_exception_print(const struct hv_print_t *print, hv_obj_t o, hv_print_kind_t kind);
void hv_obj_exception_attr(hv_obj_t self_in, qstr attr, hv_obj_t *dest);

// Defines an exception type derived from `base_type` (an hv_obj_type_t record).
#define HV_DEFINE_EXCEPTION_TYPE(var, name_qstr, base_type) \
    HV_DEFINE_CONST_OBJ_TYPE(var, name_qstr, 0, make_new, hv_obj_exception_make_new, print, hv_obj_exception_print, \
        attr, hv_obj_exception_attr, parent, &(base_type))

// Construction (never raises MemoryError, see above).
hv_obj_t hv_obj_new_exception(const hv_obj_type_t *exc_type);
hv_obj_t hv_obj_new_exception_arg1(const hv_obj_type_t *exc_type, hv_obj_t arg);
hv_obj_t hv_obj_new_exception_args(const hv_obj_type_t *exc_type, size_t n_args, const hv_obj_t *args);
// The message is a format (%q, %d, %s, ...), formatted now into a new string, the single argument.
hv_obj_t hv_obj_new_exception_msg(const hv_obj_type_t *exc_type, hv_rom_error_text_t msg);
hv_obj_t hv_obj_new_exception_msg_varg(const hv_obj_type_t *exc_type, hv_rom_error_text_t fmt, ...);
hv_obj_t hv_obj_new_exception_msg_vlist(const hv_obj_type_t *exc_type, hv_rom_error_text_t fmt, va_list args);
// Sets type, empty arguments and clears the traceback fields (the pre-allocated exception objects).
void hv_obj_exception_initialize0(hv_obj_exception_t *o_exc, const hv_obj_type_t *type);

// Queries.
bool hv_obj_is_exception_type(hv_obj_t self_in);
bool hv_obj_is_exception_instance(hv_obj_t self_in);
bool hv_obj_exception_match(hv_obj_t exc, hv_const_obj_t exc_type);
hv_obj_exception_t *hv_obj_exception_get_native(hv_obj_t self_in);
hv_obj_t hv_obj_exception_get_value(hv_obj_t self_in);
void hv_obj_exception_get_traceback(hv_obj_t self_in, size_t *n, size_t **values);

// Traceback recording.
void hv_obj_exception_add_traceback(hv_obj_t self_in, qstr file, size_t line, qstr block);
void hv_obj_exception_clear_traceback(hv_obj_t self_in);
