// Exception objects: construction that never raises MemoryError, tracebacks, attributes, printing, and the
// built-in exception types.
//
// Degradation order when the heap is short: the shared emergency exception object instead of a new record,
// no arguments instead of an argument tuple, an empty or truncated message, dropped traceback entries.
#include "py/objexcept.h"

#include <string.h>

#include "py/argcheck.h"
#include "py/builtin.h"
#include "py/gc.h"
#include "py/hvprint.h"
#include "py/map.h"
#include "py/runtime.h"
#include "py/state.h"
#include "supervisor/shared/translate/translate.h"

// Builds exception records from argument arrays or message formats, answers type and match
// questions about them, and records the frames they pass through. The message functions funnel
// into one that formats a new string, which then goes through the class's make_new slot, where the
// record is allocated and the arguments are copied into a tuple. Printing, attribute access and
// traceback recording first reduce an object to its native record, so instances of user classes
// and built-in exceptions share one path. Records without arguments or traceback point at shared
// constant objects, which may be replaced but not written.
HV_DEFINE_CONST_OBJ_TYPE(hv_type_traceback, HV_QSTR_traceback, 0);

// Its address doubles as the mark for "nothing recorded yet": add_traceback and the __traceback__
// getter compare against it, so a record must point at this very object, not at a copy.
const hv_obj_traceback_t hv_const_empty_traceback_obj = {{&hv_type_traceback}, 0, 0, nullptr};

namespace {

// The cast only fits the non-const field type; the target is constant, so code must swap the
// pointer before it stores an entry, as add_traceback does.
hv_obj_traceback_t *empty_traceback() { return const_cast<hv_obj_traceback_t *>(&hv_const_empty_traceback_obj); }

// Same rule as for the empty traceback: the tuple is shared and constant, so an exception gets
// arguments by having its args pointer replaced.
hv_obj_tuple_t *empty_tuple() { return const_cast<hv_obj_tuple_t *>(&hv_const_empty_tuple_obj); }

// A class instance: the class, its attribute map and, with a native base, the native sub-object.
struct instance_view_t {
    // The field order has to match the interpreter's own instance record, because
    // hv_obj_exception_get_native casts instance pointers to this struct.
    hv_obj_base_t base;
    hv_map_t members;
    // Slot 0 holds the native exception record that carries args, traceback and the chain links.
    hv_obj_t subobj[1];
};

// A new exception record, or the shared emergency one when the heap cannot supply it.
hv_obj_exception_t *new_exception_record(const hv_obj_type_t *type) {
    hv_obj_exception_t *o = (hv_obj_exception_t *)m_malloc_maybe(sizeof(hv_obj_exception_t));
    if (o == nullptr) {
        // The emergency record is reused, so a second failure overwrites the type, arguments and
        // links of an exception still held from the first.
        o = &HV_STATE_VM(hv_emergency_exception_obj);
    }
    // Needed on both paths: fresh memory has no valid fields yet, and the emergency record may
    // still carry those of its previous use.
    hv_obj_exception_initialize0(o, type);
    return o;
}

// An argument tuple holding `args`, or the empty tuple when there are none or no memory for them.
hv_obj_tuple_t *new_args_tuple(size_t n_args, const hv_obj_t *args) {
    if (n_args == 0) {
        return empty_tuple();
    }
    size_t bytes = m_array_size(sizeof(hv_obj_t), n_args);
    // SIZE_MAX is treated as a failed allocation. Adding the tuple header to it below would wrap
    // round to a tiny request, and the copy would then run past the block.
    if (bytes == SIZE_MAX) {
        return empty_tuple();
    }
    hv_obj_tuple_t *t = (hv_obj_tuple_t *)m_malloc_maybe(sizeof(hv_obj_tuple_t) + bytes);
    if (t == nullptr) {
        return empty_tuple();
    }
    t->base.type = &hv_type_tuple;
    t->len = n_args;
    // The values are copied, so the caller's array only has to live until this returns;
    // hv_obj_new_exception_arg1 relies on that when it passes the address of its own parameter.
    memcpy(t->items, args, bytes);
    return t;
}

// Tests the object's own class, so user subclasses and built-in ones such as TimeoutError count as
// well.
bool is_oserror(hv_obj_t self_in) {
    return hv_obj_is_subclass_fast(HV_OBJ_FROM_PTR(hv_obj_get_type(self_in)), HV_OBJ_FROM_PTR(&hv_type_OSError));
}

// The text of an error number, or null when it is not known (the errno module's table).
const char *errno_text(hv_int_t errno_) { return hv_errno_to_str(errno_); }

// The formatting sink of exception messages: a heap text buffer that grows by what is needed plus 16
// bytes and, when it cannot grow, keeps what fits.
struct message_sink_t {
    char *buf;
    size_t alloc;  // bytes, one kept for the terminating NUL
    size_t len;
};

void message_sink_strn(void *data, const char *str, size_t len) {
    message_sink_t *s = (message_sink_t *)data;
    // Without a buffer, text is silently discarded, so the formatter can still run to its end.
    if (s->buf == nullptr) {
        return;
    }
    // The extra 1 keeps room for the NUL that is stored after formatting. With alloc 10 and len 8,
    // adding 5 bytes needs 14, so the buffer is enlarged to 10 + 5 + 16 = 31.
    if (s->len + len + 1 > s->alloc) {
        size_t new_alloc = s->alloc + len + 16;
        char *p = (char *)m_realloc_maybe(s->buf, new_alloc, true);
        if (p != nullptr) {
            // The block may have moved, so the sink's pointer is the valid one from here on; the
            // creator of the sink must read sink.buf afterwards, not the pointer it started with.
            s->buf = p;
            s->alloc = new_alloc;
        } else {
            // In the example above a failed growth leaves 10 - 1 - 8 = 1 byte to copy. The old
            // buffer is still valid and the NUL still fits.
            len = s->alloc - 1 - s->len;  // truncate at the buffer end
        }
    }
    memcpy(s->buf + s->len, str, len);
    s->len += len;
}

}  // namespace

// ---- Construction ----

void hv_obj_exception_initialize0(hv_obj_exception_t *o_exc, const hv_obj_type_t *type) {
    // Allocates nothing and only points at constant objects, so it works with an exhausted heap
    // and on pre-allocated records.
    o_exc->base.type = type;
    o_exc->args = empty_tuple();
    o_exc->traceback = empty_traceback();
    o_exc->cause = nullptr;
    o_exc->context = nullptr;
    o_exc->suppress_context = false;
    o_exc->marked = false;
}

// Being the make_new slot of the exception types, this also identifies them:
// hv_obj_is_exception_type compares a type's slot with this function's address.
hv_obj_t hv_obj_exception_make_new(const hv_obj_type_t *type, size_t n_args, size_t n_kw, const hv_obj_t *args) {
    // Keyword arguments are refused, and this check can raise, unlike the allocation steps after
    // it.
    hv_arg_check_num(n_args, n_kw, 0, HV_OBJ_FUN_ARGS_MAX, false);
    hv_obj_exception_t *o = new_exception_record(type);
    // Replaces the empty tuple set by the initializer. If the tuple cannot be allocated the
    // exception is still returned, just without arguments.
    o->args = new_args_tuple(n_args, args);
    return HV_OBJ_FROM_PTR(o);
}

hv_obj_t hv_obj_new_exception(const hv_obj_type_t *exc_type) { return hv_obj_new_exception_args(exc_type, 0, nullptr); }

// The address of the parameter is enough as a one-element array, since make_new copies it before
// returning.
hv_obj_t hv_obj_new_exception_arg1(const hv_obj_type_t *exc_type, hv_obj_t arg) {
    return hv_obj_new_exception_args(exc_type, 1, &arg);
}

// Goes through the slot of the given class rather than calling hv_obj_exception_make_new directly,
// so a class with its own constructor is honoured. The slot is used without a test, so exc_type
// must have one.
hv_obj_t hv_obj_new_exception_args(const hv_obj_type_t *exc_type, size_t n_args, const hv_obj_t *args) {
    return HV_OBJ_TYPE_GET_SLOT(exc_type, make_new)(exc_type, n_args, 0, args);
}

// The message is still run through the formatter with no values behind it, so a literal percent
// sign has to be written as two.
hv_obj_t hv_obj_new_exception_msg(const hv_obj_type_t *exc_type, hv_rom_error_text_t msg) {
    return hv_obj_new_exception_msg_varg(exc_type, msg);
}

// The arguments are consumed before this returns, so pointers passed for the format need not
// outlive the call.
hv_obj_t hv_obj_new_exception_msg_varg(const hv_obj_type_t *exc_type, hv_rom_error_text_t fmt, ...) {
    va_list args;
    va_start(args, fmt);
    hv_obj_t exc = hv_obj_new_exception_msg_vlist(exc_type, fmt, args);
    va_end(args);
    return exc;
}

hv_obj_t hv_obj_new_exception_msg_vlist(const hv_obj_type_t *exc_type, hv_rom_error_text_t fmt, va_list args) {
    // The size of the expanded text serves both as the size of the temporary copy on the stack and
    // as the first size of the message buffer; longer results grow in the sink.
    size_t len = decompress_length(fmt);
    hv_obj_str_t *o_str = nullptr;
    char *o_str_buf = nullptr;
    // When the heap cannot be used at the moment, both pointers stay null and the exception is
    // created without a message.
    if (gc_alloc_possible()) {
        o_str = (hv_obj_str_t *)m_malloc_maybe(sizeof(hv_obj_str_t));
        o_str_buf = (char *)m_malloc_maybe_without_collect(len);
    }
    // Without the string object there is nothing to attach a message to, so a buffer that was
    // obtained on its own is given back first.
    if (o_str == nullptr) {
        if (o_str_buf != nullptr) {
            m_free(o_str_buf);
        }
        return hv_obj_new_exception(exc_type);
    }
    if (o_str_buf == nullptr) {
        // The string object exists but its buffer does not: the exception gets one empty string as
        // its argument instead of none. The literal is static, so nothing needs freeing.
        o_str->data = (const uint8_t *)"";
        o_str->len = 0;
    } else {
        // The format is stored compressed and must be expanded before the formatter can read it.
        // This array takes len bytes of stack, so long messages cost stack as well as heap.
        char expanded[len];
        decompress(fmt, expanded);
        message_sink_t sink = {o_str_buf, len, 0};
        hv_print_t print = {&sink, message_sink_strn};
        hv_vprintf(&print, expanded, args);
        // Always within the buffer, because the sink keeps one byte free even when it truncates.
        sink.buf[sink.len] = 0;
        o_str->data = (const uint8_t *)sink.buf;
        o_str->len = sink.len;
    }
    o_str->base.type = &hv_type_str;
    // Computed last, since the hash covers the final bytes and length, after any truncation.
    o_str->hash = qstr_compute_hash(o_str->data, o_str->len);
    hv_obj_t arg = HV_OBJ_FROM_PTR(o_str);
    return hv_obj_new_exception_args(exc_type, 1, &arg);
}

// ---- Queries ----

bool hv_obj_is_exception_type(hv_obj_t self_in) {
    // Values that are not types are rejected before the cast below, which would read them as a
    // type record.
    if (!hv_obj_is_type(self_in, &hv_type_type)) {
        return false;
    }
    const hv_obj_type_t *self = (const hv_obj_type_t *)self_in;
    // A quick answer for types that use the shared constructor. Types with another constructor, or
    // none, are settled by the walk to BaseException.
    if (HV_OBJ_TYPE_HAS_SLOT(self, make_new) && HV_OBJ_TYPE_GET_SLOT(self, make_new) == hv_obj_exception_make_new) {
        return true;
    }
    return hv_obj_is_subclass_fast(self_in, HV_OBJ_FROM_PTR(&hv_type_BaseException));
}

bool hv_obj_is_exception_instance(hv_obj_t self_in) {
    return hv_obj_is_exception_type(HV_OBJ_FROM_PTR(hv_obj_get_type(self_in)));
}

// Accepts an exception instance or an exception class on the left; an instance is replaced by its
// class before the subclass test, so both forms give the same answer.
bool hv_obj_exception_match(hv_obj_t exc, hv_const_obj_t exc_type) {
    if (hv_obj_is_exception_instance(exc)) {
        exc = HV_OBJ_FROM_PTR(hv_obj_get_type(exc));
    }
    return hv_obj_is_subclass_fast(exc, exc_type);
}

// Must only be given exception instances: the result is an unchecked cast, either of the object
// itself or, for a user class, of its first sub-object.
hv_obj_exception_t *hv_obj_exception_get_native(hv_obj_t self_in) {
    const hv_obj_type_t *type = hv_obj_get_type(self_in);
    if (type->flags & TYPEFLAG_USER_CLASS) {
        return (hv_obj_exception_t *)((instance_view_t *)self_in)->subobj[0];
    }
    return (hv_obj_exception_t *)self_in;
}

hv_obj_t hv_obj_exception_get_value(hv_obj_t self_in) {
    hv_obj_exception_t *self = hv_obj_exception_get_native(self_in);
    // Gives None for an exception without arguments, so a generator that returned nothing and one
    // that returned None look alike here.
    return self->args->len == 0 ? hv_const_none : self->args->items[0];
}

void hv_obj_exception_get_traceback(hv_obj_t self_in, size_t *n, size_t **values) {
    hv_obj_exception_t *self = hv_obj_exception_get_native(self_in);
    // The length is in words, not entries: two recorded frames give 6. The array still belongs to
    // the traceback record and may move when another entry is added.
    if (self->traceback == nullptr) {
        *n = 0;
        *values = nullptr;
        return;
    }
    *n = self->traceback->len;
    *values = self->traceback->data;
}

// ---- Tracebacks ----

void hv_obj_exception_add_traceback(hv_obj_t self_in, qstr file, size_t line, qstr block) {
    hv_obj_exception_t *self = hv_obj_exception_get_native(self_in);
    hv_obj_traceback_t *tb = self->traceback;
    // The shared empty traceback is constant, so the first entry needs a record of the exception's
    // own.
    if (tb == nullptr || tb == &hv_const_empty_traceback_obj) {
        tb = (hv_obj_traceback_t *)m_malloc_maybe(sizeof(hv_obj_traceback_t));
        if (tb == nullptr) {
            // The emergency traceback is shared like the emergency exception; the resets below
            // drop what an earlier user had recorded in it.
            tb = &HV_STATE_VM(hv_emergency_traceback_obj);
        }
        tb->base.type = &hv_type_traceback;
        tb->alloc = 0;
        tb->len = 0;
        tb->data = nullptr;
        self->traceback = tb;
    }
    // Also reached when an earlier call got the record but not its data, so each new entry tries
    // the allocation again.
    if (tb->data == nullptr) {
        tb->data = (size_t *)m_malloc_maybe(3 * sizeof(size_t));
        if (tb->data == nullptr) {
            return;
        }
        tb->alloc = 3;
        tb->len = 0;
    } else if (tb->len + 2 >= tb->alloc) {
        // The largest capacity is 65535 words, which is 21845 entries; later ones are dropped.
        if (tb->alloc + 3 > 0xFFFF) {
            return;  // the record counts in 16 bits
        }
        size_t *data = (size_t *)m_realloc_maybe(tb->data, (tb->alloc + 3) * sizeof(size_t), true);
        // The old array stays in place, so the entries recorded so far survive and only this one
        // is lost.
        if (data == nullptr) {
            return;
        }
        tb->data = data;
        tb->alloc += 3;
    }
    size_t *entry = tb->data + tb->len;
    entry[0] = file;
    entry[1] = line;
    entry[2] = block;
    // Advanced only after the triplet is written, so len stays a multiple of 3 on each early
    // return.
    tb->len += 3;
}

void hv_obj_exception_clear_traceback(hv_obj_t self_in) {
    hv_obj_exception_t *self = hv_obj_exception_get_native(self_in);
    // Only the pointer is replaced. The old record is left untouched, so a traceback object still
    // held elsewhere keeps its entries.
    self->traceback = empty_traceback();
    self->cause = nullptr;
    self->context = nullptr;
    self->suppress_context = false;
    self->marked = false;
}

// ---- Printing and attributes ----

void hv_obj_exception_print(const hv_print_t *print, hv_obj_t o_in, hv_print_kind_t kind) {
    hv_obj_exception_t *o = hv_obj_exception_get_native(o_in);
    // The flag is taken out of kind first, because the comparisons below expect a plain print
    // kind. With it set, the class name is not printed here.
    bool for_subclass = (kind & PRINT_EXC_SUBCLASS) != 0;
    kind = (hv_print_kind_t)(kind & ~PRINT_EXC_SUBCLASS);
    if (!for_subclass && (kind == PRINT_REPR || kind == PRINT_EXC)) {
        // Uses the class of the original object, not of the native record, so a user subclass is
        // shown under its own name.
        hv_printf(print, "%q", (qstr)hv_obj_get_type(o_in)->name);
    }
    if (kind == PRINT_EXC) {
        hv_print_str(print, ": ");
    }
    if (kind == PRINT_STR || kind == PRINT_EXC) {
        size_t n = o->args->len;
        // With PRINT_EXC the name and colon are already out, so an exception without arguments
        // ends as "ValueError: ".
        if (n == 0) {
            return;
        }
        // Compares the record's exact type, so a TimeoutError takes the generic forms below.
        // OSError(5, "x") prints "[Errno 5] ", the known text for 5, then ": x"; an unknown number
        // falls through.
        if (o->base.type == &hv_type_OSError && n <= 2 && hv_obj_is_small_int(o->args->items[0])) {
            const char *text = errno_text(hv_obj_small_int_value(o->args->items[0]));
            if (text != nullptr) {
                hv_printf(print, "[Errno %d] %s", (int)hv_obj_small_int_value(o->args->items[0]), text);
                if (n == 2) {
                    hv_print_str(print, ": ");
                    hv_obj_print_helper(print, o->args->items[1], PRINT_STR);
                }
                return;
            }
        }
        if (n == 1) {
            hv_obj_print_helper(print, o->args->items[0], PRINT_STR);
            return;
        }
    }
    // Reached for repr and for several arguments: the tuple's own parentheses complete the call
    // form, so repr of ValueError(1, 2) reads "ValueError(1, 2)".
    hv_obj_print_helper(print, HV_OBJ_FROM_PTR(o->args), PRINT_REPR);
}

void hv_obj_exception_attr(hv_obj_t self_in, qstr attr, hv_obj_t *dest) {
    hv_obj_exception_t *self = hv_obj_exception_get_native(self_in);
    // A non-null dest[0] on entry means store or delete; it is set to null on success, and
    // returning with it unchanged tells the caller the request was not handled.
    if (dest[0] != HV_OBJ_NULL) {
        // Store (dest[1] = value) or delete (dest[1] = null).
        hv_obj_t value = dest[1];
        if (value == HV_OBJ_NULL) {
            return;
        }
        if (attr == HV_QSTR___cause__ || attr == HV_QSTR___context__) {
            hv_obj_exception_t *link;
            if (value == hv_const_none) {
                link = nullptr;
            } else if (hv_obj_is_exception_instance(value)) {
                // The object itself is linked, not its native record, so reading the attribute
                // gives back the same object. Code that follows the chain must pass each link
                // through hv_obj_exception_get_native.
                link = (hv_obj_exception_t *)value;
            } else {
                hv_raise_msg_varg(&hv_type_TypeError, HV_ERROR_TEXT("%q must be of type %q or %q, not %q"), attr,
                    HV_QSTR_BaseException, HV_QSTR_None, (qstr)hv_obj_get_type(value)->name);
            }
            if (attr == HV_QSTR___cause__) {
                self->cause = link;
                // Setting a cause, even None, hides the context, as "raise ... from ..." does in
                // Python.
                self->suppress_context = true;
            } else {
                self->context = link;
            }
        } else if (attr == HV_QSTR___suppress_context__) {
            self->suppress_context = hv_obj_is_true(value);
        } else if (attr == HV_QSTR___traceback__) {
            if (value == hv_const_none) {
                self->traceback = empty_traceback();
            } else if (hv_obj_is_type(value, &hv_type_traceback)) {
                self->traceback = (hv_obj_traceback_t *)value;
            } else {
                hv_raise_msg_varg(&hv_type_TypeError, HV_ERROR_TEXT("%q must be of type %q or %q, not %q"), attr,
                    HV_QSTR_traceback, HV_QSTR_None, (qstr)hv_obj_get_type(value)->name);
            }
        } else {
            return;
        }
        dest[0] = HV_OBJ_NULL;
        return;
    }

    size_t n = self->args->len;
    hv_obj_t *items = self->args->items;
    if (attr == HV_QSTR_args) {
        // On a load, dest[0] starts null and stays null for names not handled here.
        dest[0] = HV_OBJ_FROM_PTR(self->args);
    } else if (attr == HV_QSTR_value
               && hv_obj_is_subclass_fast(
                   HV_OBJ_FROM_PTR(hv_obj_get_type(self_in)), HV_OBJ_FROM_PTR(&hv_type_StopIteration))) {
        dest[0] = hv_obj_exception_get_value(self_in);
    } else if (attr == HV_QSTR___cause__) {
        dest[0] = self->cause != nullptr ? HV_OBJ_FROM_PTR(self->cause) : hv_const_none;
    } else if (attr == HV_QSTR___context__) {
        dest[0] = self->context != nullptr ? HV_OBJ_FROM_PTR(self->context) : hv_const_none;
    } else if (attr == HV_QSTR___traceback__) {
        bool unset = self->traceback == nullptr || self->traceback == &hv_const_empty_traceback_obj;
        dest[0] = unset ? hv_const_none : HV_OBJ_FROM_PTR(self->traceback);
    } else if (attr == HV_QSTR___suppress_context__) {
        dest[0] = hv_obj_new_bool(self->suppress_context);
    } else if (is_oserror(self_in)) {
        if (attr == HV_QSTR_errno) {
            dest[0] = n > 0 ? items[0] : hv_const_none;
        } else if (attr == HV_QSTR_strerror) {
            dest[0] = hv_const_none;
            if (n >= 2) {
                // An explicit second argument wins over the table; the table is asked only when
                // the number stands alone.
                dest[0] = items[1];
            } else if (n == 1 && hv_obj_is_small_int(items[0])) {
                const char *text = errno_text(hv_obj_small_int_value(items[0]));
                if (text != nullptr) {
                    dest[0] = hv_obj_new_qstr(qstr_from_str(text));
                }
            }
        } else if (attr == HV_QSTR_filename) {
            dest[0] = n > 2 ? items[2] : hv_const_none;
        } else if (attr == HV_QSTR_filename2) {
            // Argument 3 is skipped, following Python's order errno, strerror, filename, winerror,
            // filename2.
            dest[0] = n > 4 ? items[4] : hv_const_none;
        }
    }
}

// ---- The built-in exception types ----

HV_DEFINE_CONST_OBJ_TYPE(hv_type_BaseException, HV_QSTR_BaseException, 0, make_new, hv_obj_exception_make_new, print,
    hv_obj_exception_print, attr, hv_obj_exception_attr);

HV_DEFINE_EXCEPTION_TYPE(hv_type_Exception, HV_QSTR_Exception, hv_type_BaseException);
// This type and the three after it derive directly from BaseException, so "except Exception" lets
// them pass.
HV_DEFINE_EXCEPTION_TYPE(hv_type_GeneratorExit, HV_QSTR_GeneratorExit, hv_type_BaseException);
HV_DEFINE_EXCEPTION_TYPE(hv_type_KeyboardInterrupt, HV_QSTR_KeyboardInterrupt, hv_type_BaseException);
HV_DEFINE_EXCEPTION_TYPE(hv_type_ReloadException, HV_QSTR_ReloadException, hv_type_BaseException);
HV_DEFINE_EXCEPTION_TYPE(hv_type_SystemExit, HV_QSTR_SystemExit, hv_type_BaseException);

HV_DEFINE_EXCEPTION_TYPE(hv_type_ArithmeticError, HV_QSTR_ArithmeticError, hv_type_Exception);
HV_DEFINE_EXCEPTION_TYPE(hv_type_OverflowError, HV_QSTR_OverflowError, hv_type_ArithmeticError);
HV_DEFINE_EXCEPTION_TYPE(hv_type_ZeroDivisionError, HV_QSTR_ZeroDivisionError, hv_type_ArithmeticError);
HV_DEFINE_EXCEPTION_TYPE(hv_type_AssertionError, HV_QSTR_AssertionError, hv_type_Exception);
HV_DEFINE_EXCEPTION_TYPE(hv_type_AttributeError, HV_QSTR_AttributeError, hv_type_Exception);
HV_DEFINE_EXCEPTION_TYPE(hv_type_EOFError, HV_QSTR_EOFError, hv_type_Exception);
HV_DEFINE_EXCEPTION_TYPE(hv_type_ImportError, HV_QSTR_ImportError, hv_type_Exception);
HV_DEFINE_EXCEPTION_TYPE(hv_type_MemoryError, HV_QSTR_MemoryError, hv_type_Exception);
HV_DEFINE_EXCEPTION_TYPE(hv_type_NameError, HV_QSTR_NameError, hv_type_Exception);
HV_DEFINE_EXCEPTION_TYPE(hv_type_LookupError, HV_QSTR_LookupError, hv_type_Exception);
HV_DEFINE_EXCEPTION_TYPE(hv_type_IndexError, HV_QSTR_IndexError, hv_type_LookupError);
HV_DEFINE_EXCEPTION_TYPE(hv_type_KeyError, HV_QSTR_KeyError, hv_type_LookupError);
// The subclasses below also answer to errno, strerror and the filename attributes, since those are
// granted by a subclass test.
HV_DEFINE_EXCEPTION_TYPE(hv_type_OSError, HV_QSTR_OSError, hv_type_Exception);
HV_DEFINE_EXCEPTION_TYPE(hv_type_ConnectionError, HV_QSTR_ConnectionError, hv_type_OSError);
HV_DEFINE_EXCEPTION_TYPE(hv_type_BrokenPipeError, HV_QSTR_BrokenPipeError, hv_type_ConnectionError);
HV_DEFINE_EXCEPTION_TYPE(hv_type_TimeoutError, HV_QSTR_TimeoutError, hv_type_OSError);
HV_DEFINE_EXCEPTION_TYPE(hv_type_RuntimeError, HV_QSTR_RuntimeError, hv_type_Exception);
HV_DEFINE_EXCEPTION_TYPE(hv_type_NotImplementedError, HV_QSTR_NotImplementedError, hv_type_RuntimeError);
HV_DEFINE_EXCEPTION_TYPE(hv_type_StopAsyncIteration, HV_QSTR_StopAsyncIteration, hv_type_Exception);
// Instances of this type and its subclasses are the ones that offer the value attribute.
HV_DEFINE_EXCEPTION_TYPE(hv_type_StopIteration, HV_QSTR_StopIteration, hv_type_Exception);
HV_DEFINE_EXCEPTION_TYPE(hv_type_SyntaxError, HV_QSTR_SyntaxError, hv_type_Exception);
HV_DEFINE_EXCEPTION_TYPE(hv_type_IndentationError, HV_QSTR_IndentationError, hv_type_SyntaxError);
HV_DEFINE_EXCEPTION_TYPE(hv_type_TypeError, HV_QSTR_TypeError, hv_type_Exception);
HV_DEFINE_EXCEPTION_TYPE(hv_type_ValueError, HV_QSTR_ValueError, hv_type_Exception);
HV_DEFINE_EXCEPTION_TYPE(hv_type_UnicodeError, HV_QSTR_UnicodeError, hv_type_ValueError);
HV_DEFINE_EXCEPTION_TYPE(hv_type_Warning, HV_QSTR_Warning, hv_type_Exception);
HV_DEFINE_EXCEPTION_TYPE(hv_type_FutureWarning, HV_QSTR_FutureWarning, hv_type_Warning);
