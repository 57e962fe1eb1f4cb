// Checking the arguments of native functions: the argument-count signature, the table-driven parser for
// named, optional and keyword-only arguments, the shared validators, and enumeration constants.
//
// Every check raises its exception by non-local return with a message naming the argument by its qstr.
// Argument entries, defaults and enumeration members are constant data; parsing allocates nothing.
#pragma once

#include "py/map.h"
#include "py/obj.h"

// Argument-count signature: bit 0 keywords allowed; bits 1..16 the most positional arguments; bits 17 up
// the fewest.
#define HV_OBJ_FUN_ARGS_MAX (0xffff)
#define HV_OBJ_FUN_MAKE_SIG(n_args_min, n_args_max, takes_kw) \
    ((uint32_t)((((uint32_t)(n_args_min)) << 17) | (((uint32_t)(n_args_max)) << 1) | ((takes_kw) ? 1 : 0)))
void hv_arg_check_num_sig(size_t n_args, size_t n_kw, uint32_t sig);
inline void hv_arg_check_num(size_t n_args, size_t n_kw, size_t n_args_min, size_t n_args_max, bool takes_kw) {
    hv_arg_check_num_sig(n_args, n_kw, HV_OBJ_FUN_MAKE_SIG(n_args_min, n_args_max, takes_kw));
}

// Argument kinds and flags.
enum : uint16_t {
    HV_ARG_BOOL = 1,
    HV_ARG_INT = 2,
    HV_ARG_OBJ = 3,
    HV_ARG_KIND_MASK = 255,
    HV_ARG_REQUIRED = 256,
    HV_ARG_KW_ONLY = 512,
};

typedef union hv_arg_val_t {
    bool u_bool;
    hv_int_t u_int;
    hv_obj_t u_obj;
    hv_const_obj_t u_rom_obj;
} hv_arg_val_t;

typedef struct hv_arg_t {
    uint16_t qst;    // the argument's name
    uint16_t flags;  // kind and flags
    hv_arg_val_t defval;
} hv_arg_t;
static_assert(sizeof(hv_arg_t) == 8, "an argument entry is 8 bytes");

// `kws` may be null. `out_vals` receives one value per entry of `allowed`.
void hv_arg_parse_all(size_t n_pos, const hv_obj_t *pos, hv_map_t *kws, size_t n_allowed, const hv_arg_t *allowed,
    hv_arg_val_t *out_vals);
// The same for `args` = n_pos positional words followed by n_kw key/value pairs.
void hv_arg_parse_all_kw_array(
    size_t n_pos, size_t n_kw, const hv_obj_t *args, size_t n_allowed, const hv_arg_t *allowed, hv_arg_val_t *out_vals);

[[noreturn]] void hv_arg_error_invalid(qstr arg_name);
[[noreturn]] void hv_arg_error_unimpl_kw(void);

// Validators: each answers its checked input, or the converted value.
hv_int_t hv_arg_validate_int_min(hv_int_t i, hv_int_t min, qstr arg_name);
hv_int_t hv_arg_validate_int_range(hv_int_t i, hv_int_t min, hv_int_t max, qstr arg_name);
hv_float_t hv_arg_validate_float_range(hv_float_t f, hv_int_t min, hv_int_t max, qstr arg_name);
hv_float_t hv_arg_validate_type_float(hv_obj_t obj, qstr arg_name);
hv_float_t hv_arg_validate_obj_float_range(hv_obj_t float_in, hv_int_t min, hv_int_t max, qstr arg_name);
hv_float_t hv_arg_validate_obj_float_non_negative(hv_obj_t float_in, hv_float_t default_for_null, qstr arg_name);
hv_int_t hv_arg_validate_type_int(hv_obj_t obj, qstr arg_name);
// Exactly `type` (no subclasses). Not for bool, int, str or NoneType, whose values need not be pointers.
hv_obj_t hv_arg_validate_type(hv_obj_t obj, const hv_obj_type_t *type, qstr arg_name);
hv_obj_t hv_arg_validate_type_or_none(hv_obj_t obj, const hv_obj_type_t *type, qstr arg_name);
size_t hv_arg_validate_length(size_t length, size_t required_length, qstr arg_name);
size_t hv_arg_validate_length_min(size_t length, size_t min, qstr arg_name);
size_t hv_arg_validate_length_max(size_t length, size_t max, qstr arg_name);
size_t hv_arg_validate_length_range(size_t length, size_t min, size_t max, qstr arg_name);
hv_int_t hv_arg_validate_index_range(hv_int_t index, hv_int_t min, hv_int_t max, qstr arg_name);

// ---- Enumerations ----
// An enumeration type is an ordinary type record whose namespace holds its members under their names and
// whose print slot calls ondrel_enum_obj_print_helper with the owning module's name.
typedef struct ondrel_enum_obj_t {
    hv_obj_base_t base;
    int16_t value;
    int16_t name;  // qstr
} ondrel_enum_obj_t;

// The member with `value` (first in namespace order), or None.
hv_obj_t ondrel_enum_find(const hv_obj_type_t *type, int value);
int ondrel_enum_value(const hv_obj_type_t *type, hv_obj_t obj, qstr arg_name);
// Prints "module.Type.MEMBER".
void ondrel_enum_obj_print_helper(
    uint16_t module, const struct hv_print_t *print, hv_obj_t self_in, hv_print_kind_t kind);

// ---- Helpers of the Python-facing wrappers ----

// ValueError "Object has been deinitialized and can no longer be used. Create a new object."
[[noreturn]] void raise_deinited_error(void);
// Prints "Type(name=repr, name=repr, ...)" with the attributes named by the n argument entries.
void properties_print_helper(const struct hv_print_t *print, hv_obj_t self_in, const hv_arg_t *properties, size_t n);
// Stores every non-null value of `vals` as the attribute named by the matching argument entry (through the
// normal attribute store, so property setters validate them).
void properties_construct_helper(hv_obj_t self_in, const hv_arg_t *args, const hv_arg_val_t *vals, size_t n);
