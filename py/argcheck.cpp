// Argument-count checks, the table-driven argument parser, the shared validators and enumerations.
#include "py/argcheck.h"

#include "py/hvprint.h"
#include "py/objdict.h"
#include "py/runtime.h"

void hv_arg_check_num_sig(size_t n_args, size_t n_kw, uint32_t sig) {
    size_t n_args_min = sig >> 17;
    size_t n_args_max = (sig >> 1) & 0xFFFF;
    bool takes_kw = (sig & 1) != 0;
    if (n_kw > 0 && !takes_kw) {
        hv_raise_TypeError(HV_ERROR_TEXT("function doesn't take keyword arguments"));
    }
    if (n_args_min == n_args_max) {
        if (n_args != n_args_min) {
            hv_raise_TypeError_varg(HV_ERROR_TEXT("function takes %d positional arguments but %d were given"),
                (int)n_args_min, (int)n_args);
        }
    } else {
        if (n_args < n_args_min) {
            hv_raise_TypeError_varg(
                HV_ERROR_TEXT("function missing %d required positional arguments"), (int)(n_args_min - n_args));
        } else if (n_args > n_args_max) {
            hv_raise_TypeError_varg(
                HV_ERROR_TEXT("function expected at most %d arguments, got %d"), (int)n_args_max, (int)n_args);
        }
    }
}

// Walks the entries in table order, taking each value from the positionals, then from the
// keywords, then from the default. Leftover arguments are detected only after the loop, so
// out_vals may already be partly or wholly written when an exception is raised.
void hv_arg_parse_all(size_t n_pos, const hv_obj_t *pos, hv_map_t *kws, size_t n_allowed, const hv_arg_t *allowed,
    hv_arg_val_t *out_vals) {
    size_t pos_found = 0, kws_found = 0;
    for (size_t i = 0; i < n_allowed; i++) {
        hv_obj_t given;
        if (i < n_pos) {
            // A positional landing on a keyword-only entry is one too many, so such entries must
            // follow those that accept positionals.
            if (allowed[i].flags & HV_ARG_KW_ONLY) {
                hv_raise_TypeError(HV_ERROR_TEXT("extra positional arguments given"));
            }
            pos_found++;
            given = pos[i];
        } else {
            hv_map_elem_t *kw = nullptr;
            if (kws != nullptr) {
                kw = hv_map_lookup(kws, hv_obj_new_qstr(allowed[i].qst), HV_MAP_LOOKUP);
            }
            if (kw == nullptr) {
                if (allowed[i].flags & HV_ARG_REQUIRED) {
                    hv_raise_TypeError_varg(HV_ERROR_TEXT("'%q' argument required"), (qstr)allowed[i].qst);
                }
                // The default is copied as a whole union without conversion, so it must already be
                // stored in the member that matches the entry's kind.
                out_vals[i] = allowed[i].defval;
                continue;
            }
            kws_found++;
            given = kw->value;
        }
        // The mask strips the flags: HV_ARG_REQUIRED | HV_ARG_INT is 258, and 258 & 255 leaves 2,
        // HV_ARG_INT.
        switch (allowed[i].flags & HV_ARG_KIND_MASK) {
            case HV_ARG_BOOL:
                out_vals[i].u_bool = hv_obj_is_true(given);
                break;
            case HV_ARG_INT:
                out_vals[i].u_int = hv_obj_get_int(given);
                break;
            case HV_ARG_OBJ:
                out_vals[i].u_obj = given;
                break;
            default:
                __builtin_trap();  // an argument entry without a known kind
        }
    }
    // The loop stops at n_allowed, so with 3 entries and 4 positionals pos_found is 3 and the
    // surplus shows here.
    if (pos_found < n_pos) {
        hv_raise_TypeError(HV_ERROR_TEXT("extra positional arguments given"));
    }
    // Each keyword taken was counted once, so a lower count than the map's means that some were
    // not consumed.
    if (kws != nullptr && kws_found < kws->used) {
        // Name the first keyword (in table order) that no argument entry after the positionals takes.
        for (size_t s = 0; s < kws->alloc; s++) {
            if (!hv_map_slot_is_filled(kws, s)) {
                continue;
            }
            hv_obj_t key = kws->table[s].key;
            bool known = false;
            // Starting at n_pos makes a keyword that repeats a positional count as unknown: with
            // entries a and b, the call (1, a=2) compares a only with b and reports a.
            for (size_t j = n_pos; j < n_allowed; j++) {
                if (key == hv_obj_new_qstr(allowed[j].qst)) {
                    known = true;
                    break;
                }
            }
            if (!known) {
                // A key that is not a qstr cannot be printed with %q, so HV_QSTR_ takes its place.
                qstr name = hv_obj_is_qstr(key) ? hv_obj_qstr_value(key) : HV_QSTR_;
                hv_raise_TypeError_varg(HV_ERROR_TEXT("unexpected keyword argument '%q'"), name);
            }
        }
        // Reached when each key matches an entry and yet fewer were taken than the map holds, so
        // no single name can be blamed.
        hv_raise_TypeError(HV_ERROR_TEXT("extra keyword arguments given"));
    }
}

void hv_arg_parse_all_kw_array(size_t n_pos, size_t n_kw, const hv_obj_t *args, size_t n_allowed,
    const hv_arg_t *allowed, hv_arg_val_t *out_vals) {
    hv_map_t kw_args;
    // The key/value pairs start right after the positionals; wrapping them in a local map lets the
    // general parser look them up by name.
    hv_map_init_fixed_table(&kw_args, n_kw, args + n_pos);
    hv_arg_parse_all(n_pos, args, &kw_args, n_allowed, allowed, out_vals);
}

void hv_arg_error_invalid(qstr arg_name) { hv_raise_ValueError_varg(HV_ERROR_TEXT("Invalid %q"), arg_name); }

void hv_arg_error_unimpl_kw(void) {
    hv_raise_NotImplementedError(HV_ERROR_TEXT("keyword argument(s) not implemented - use normal args instead"));
}

// ---- Validators ----

hv_int_t hv_arg_validate_int_min(hv_int_t i, hv_int_t min, qstr arg_name) {
    // The comparison uses the full hv_int_t; the narrowing to int concerns the message only.
    if (i < min) {
        hv_raise_ValueError_varg(HV_ERROR_TEXT("%q must be >= %d"), arg_name, (int)min);
    }
    return i;
}

hv_int_t hv_arg_validate_int_range(hv_int_t i, hv_int_t min, hv_int_t max, qstr arg_name) {
    // Both ends are accepted: for 0-255, the values 0 and 255 pass.
    if (i < min || i > max) {
        hv_raise_ValueError_varg(HV_ERROR_TEXT("%q must be %d-%d"), arg_name, (int)min, (int)max);
    }
    return i;
}

hv_float_t hv_arg_validate_float_range(hv_float_t f, hv_int_t min, hv_int_t max, qstr arg_name) {
    // Written so that a NaN passes: both comparisons are false.
    if ((hv_float_t)min > f || (hv_float_t)max < f) {
        hv_raise_ValueError_varg(HV_ERROR_TEXT("%q must be %d-%d"), arg_name, (int)min, (int)max);
    }
    return f;
}

hv_float_t hv_arg_validate_type_float(hv_obj_t obj, qstr arg_name) {
    hv_float_t f;
    if (!hv_obj_get_float_maybe(obj, &f)) {
        hv_raise_TypeError_varg(
            HV_ERROR_TEXT("%q must be of type %q, not %q"), arg_name, HV_QSTR_float, (qstr)hv_obj_get_type(obj)->name);
    }
    return f;
}

hv_float_t hv_arg_validate_obj_float_range(hv_obj_t float_in, hv_int_t min, hv_int_t max, qstr arg_name) {
    // The type check runs first, so a wrong type gives a TypeError before the range can give a
    // ValueError.
    return hv_arg_validate_float_range(hv_arg_validate_type_float(float_in, arg_name), min, max, arg_name);
}

hv_float_t hv_arg_validate_obj_float_non_negative(hv_obj_t float_in, hv_float_t default_for_null, qstr arg_name) {
    // Null stands for an argument that was not given. The default passes through the same sign
    // check as a given value.
    hv_float_t f = float_in == HV_OBJ_NULL ? default_for_null : hv_arg_validate_type_float(float_in, arg_name);
    if (f < (hv_float_t)0) {
        hv_raise_ValueError_varg(HV_ERROR_TEXT("%q must be >= %d"), arg_name, 0);
    }
    return f;
}

hv_int_t hv_arg_validate_type_int(hv_obj_t obj, qstr arg_name) {
    hv_int_t i;
    if (!hv_obj_get_int_maybe(obj, &i)) {
        hv_raise_TypeError_varg(
            HV_ERROR_TEXT("%q must be of type %q, not %q"), arg_name, HV_QSTR_int, (qstr)hv_obj_get_type(obj)->name);
    }
    return i;
}

namespace {
// bool, int, str and NoneType values need not be pointers, so an exact-type check cannot apply to them.
void check_pointer_type(const hv_obj_type_t *type) {
    // Such a type is a mistake in the calling C code, not in the Python arguments, hence a trap
    // and not an exception.
    if (type == &hv_type_bool || type == &hv_type_int || type == &hv_type_str || type == &hv_type_NoneType) {
        __builtin_trap();
    }
}
}  // namespace

hv_obj_t hv_arg_validate_type(hv_obj_t obj, const hv_obj_type_t *type, qstr arg_name) {
    check_pointer_type(type);
    if (!hv_obj_is_type(obj, type)) {
        hv_raise_TypeError_varg(HV_ERROR_TEXT("%q must be of type %q, not %q"), arg_name, (qstr)type->name,
            (qstr)hv_obj_get_type(obj)->name);
    }
    return obj;
}

hv_obj_t hv_arg_validate_type_or_none(hv_obj_t obj, const hv_obj_type_t *type, qstr arg_name) {
    check_pointer_type(type);
    // None passes unchanged, so the caller must test for it before using the result as an instance
    // of the type.
    if (obj != hv_const_none && (!hv_obj_is_type(obj, type))) {
        hv_raise_TypeError_varg(HV_ERROR_TEXT("%q must be of type %q or %q, not %q"), arg_name, (qstr)type->name,
            HV_QSTR_None, (qstr)hv_obj_get_type(obj)->name);
    }
    return obj;
}

// The length validators see only a number the caller has measured, and raise ValueError, not
// TypeError, on a mismatch.
size_t hv_arg_validate_length(size_t length, size_t required_length, qstr arg_name) {
    if (length != required_length) {
        hv_raise_ValueError_varg(HV_ERROR_TEXT("%q length must be %d"), arg_name, (int)required_length);
    }
    return length;
}

size_t hv_arg_validate_length_min(size_t length, size_t min, qstr arg_name) {
    if (length < min) {
        hv_raise_ValueError_varg(HV_ERROR_TEXT("%q length must be >= %d"), arg_name, (int)min);
    }
    return length;
}

size_t hv_arg_validate_length_max(size_t length, size_t max, qstr arg_name) {
    if (length > max) {
        hv_raise_ValueError_varg(HV_ERROR_TEXT("%q length must be <= %d"), arg_name, (int)max);
    }
    return length;
}

size_t hv_arg_validate_length_range(size_t length, size_t min, size_t max, qstr arg_name) {
    if (length < min || length > max) {
        hv_raise_ValueError_varg(HV_ERROR_TEXT("%q length must be %d-%d"), arg_name, (int)min, (int)max);
    }
    return length;
}

hv_int_t hv_arg_validate_index_range(hv_int_t index, hv_int_t min, hv_int_t max, qstr arg_name) {
    // Max is itself a valid index, so a sequence of length 4 needs max 3. Negative indices are not
    // wrapped here; with min 0 they raise IndexError.
    if (index < min || index > max) {
        hv_raise_IndexError_varg(HV_ERROR_TEXT("%q out of range"), arg_name);
    }
    return index;
}

// ---- Enumerations ----

hv_obj_t ondrel_enum_find(const hv_obj_type_t *type, int value) {
    if (!HV_OBJ_TYPE_HAS_SLOT(type, locals_dict)) {
        return hv_const_none;
    }
    const hv_map_t *map = &HV_OBJ_TYPE_GET_SLOT(type, locals_dict)->map;
    for (size_t i = 0; i < map->alloc; i++) {
        if (!hv_map_slot_is_filled(map, i)) {
            continue;
        }
        hv_obj_t member = map->table[i].value;
        if (hv_obj_is_type(member, type) && ((const ondrel_enum_obj_t *)member)->value == (int16_t)value) {
            return member;
        }
    }
    return hv_const_none;
}

int ondrel_enum_value(const hv_obj_type_t *type, hv_obj_t obj, qstr arg_name) {
    // Must precede the cast below, which is valid only for an instance of exactly this type; None
    // is rejected too.
    hv_arg_validate_type(obj, type, arg_name);
    return ((const ondrel_enum_obj_t *)obj)->value;
}

void ondrel_enum_obj_print_helper(uint16_t module, const hv_print_t *print, hv_obj_t self_in, hv_print_kind_t kind) {
    (void)kind;
    const ondrel_enum_obj_t *self = (const ondrel_enum_obj_t *)self_in;
    // The name is held in a signed field; going through uint16_t keeps a qstr above 0x7fff from
    // being sign-extended: 0x8001 is stored as -32767 and comes back as 0x8001.
    hv_printf(print, "%q.%q.%q", (qstr)module, (qstr)self->base.type->name, (qstr)(uint16_t)self->name);
}
