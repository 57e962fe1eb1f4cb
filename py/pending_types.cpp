// Placeholders for the built-in types and runtime operations that the object model core refers to but
// that are built with later parts of the interpreter (type, int, float, complex, str, bytes, tuple, list,
// the iterator types, class instances and the runtime's operators).
//
// This file is its own library, linked after the firmware, and every definition here is weak: a real
// definition in the firmware always wins, and a placeholder is only used while nothing else provides the
// symbol. A placeholder type record has the type's name and no slots; a placeholder function stops the
// board (it must never be reached before its real implementation exists). Remove each entry when its real
// definition lands, and this file when it is empty.
#include "py/obj.h"
#include "py/objexcept.h"

#define PENDING __attribute__((weak))

namespace {
[[noreturn]] void not_built_yet() {
    __builtin_trap();
}
}  // namespace

PENDING extern HV_DEFINE_CONST_OBJ_TYPE(hv_type_type, HV_QSTR_type, 0);
PENDING extern HV_DEFINE_CONST_OBJ_TYPE(hv_type_object, HV_QSTR_object, 0);
PENDING extern HV_DEFINE_CONST_OBJ_TYPE(hv_type_int, HV_QSTR_int, TYPEFLAG_JSON);
PENDING extern HV_DEFINE_CONST_OBJ_TYPE(hv_type_float, HV_QSTR_float, TYPEFLAG_EQ_IRREFLEXIVE | TYPEFLAG_JSON);
PENDING extern HV_DEFINE_CONST_OBJ_TYPE(hv_type_complex, HV_QSTR_complex, TYPEFLAG_EQ_IRREFLEXIVE);
PENDING extern HV_DEFINE_CONST_OBJ_TYPE(hv_type_str, HV_QSTR_str, TYPEFLAG_JSON);
PENDING extern HV_DEFINE_CONST_OBJ_TYPE(hv_type_bytes, HV_QSTR_bytes, 0);
PENDING extern HV_DEFINE_CONST_OBJ_TYPE(hv_type_tuple, HV_QSTR_tuple, TYPEFLAG_JSON);
PENDING extern HV_DEFINE_CONST_OBJ_TYPE(hv_type_list, HV_QSTR_list, TYPEFLAG_JSON);
PENDING extern HV_DEFINE_CONST_OBJ_TYPE(hv_type_dict, HV_QSTR_dict, TYPEFLAG_JSON);
PENDING extern HV_DEFINE_CONST_OBJ_TYPE(hv_type_polymorph_iter, HV_QSTR_iterator, TYPEFLAG_ITER_IS_NEXT);
PENDING extern HV_DEFINE_CONST_OBJ_TYPE(hv_type_fun_builtin_1, HV_QSTR_function, 0);
PENDING extern HV_DEFINE_CONST_OBJ_TYPE(hv_type_fun_builtin_var, HV_QSTR_function, 0);
PENDING extern HV_DEFINE_CONST_OBJ_TYPE(hv_type_classmethod, HV_QSTR_classmethod, 0);
PENDING extern const hv_obj_tuple_t hv_const_empty_tuple_obj = {{&hv_type_tuple}, 0};

PENDING hv_obj_t hv_obj_new_int(hv_int_t) { not_built_yet(); }
PENDING hv_obj_t hv_obj_new_int_from_uint(hv_uint_t) { not_built_yet(); }
PENDING hv_int_t hv_obj_int_get_checked(hv_const_obj_t) { not_built_yet(); }
PENDING hv_int_t hv_obj_int_get_truncated(hv_const_obj_t) { not_built_yet(); }
PENDING hv_float_t hv_obj_int_as_float_impl(hv_obj_t) { not_built_yet(); }
PENDING int hv_obj_int_sign(hv_obj_t) { not_built_yet(); }
PENDING char *hv_obj_int_formatted(char **, size_t *, size_t *, hv_const_obj_t, int, const char *, char, char) {
    not_built_yet();
}
PENDING int hv_format_float(hv_float_t, char *, size_t, char, int, char) { not_built_yet(); }
PENDING void hv_obj_complex_get(hv_obj_t, hv_float_t *, hv_float_t *) { not_built_yet(); }
PENDING hv_obj_t hv_obj_new_tuple(size_t, const hv_obj_t *) { not_built_yet(); }
PENDING hv_obj_t hv_obj_new_bytes(const uint8_t *, size_t) { not_built_yet(); }
PENDING bool hv_obj_str_equal(hv_obj_t, hv_obj_t) { not_built_yet(); }
PENDING hv_obj_t hv_obj_instance_call(hv_obj_t, size_t, size_t, const hv_obj_t *) { not_built_yet(); }
PENDING bool hv_obj_instance_is_callable(hv_obj_t) { not_built_yet(); }
PENDING hv_obj_t hv_unary_op(hv_unary_op_t, hv_obj_t) { not_built_yet(); }
PENDING hv_obj_t hv_binary_op(hv_binary_op_t, hv_obj_t, hv_obj_t) { not_built_yet(); }
// The filesystem's source reader (read by hv_lexer_new_from_file).
struct hv_reader_t;
PENDING void hv_reader_new_file(hv_reader_t *, qstr) { not_built_yet(); }
