// Weak test stand-ins for the str type until the firmware has it: printing (text for str, quoted for repr)
// and equality of interned strings and str objects. A real definition, once linked, takes precedence.
#include <string.h>

#include "py/hvprint.h"
#include "py/obj.h"
#include "py/qstr.h"

namespace {

const uint8_t *str_bytes(hv_obj_t o, size_t *len) {
    if (hv_obj_is_qstr(o)) {
        return qstr_data(hv_obj_qstr_value(o), len);
    }
    const hv_obj_str_t *s = (const hv_obj_str_t *)o;
    *len = s->len;
    return s->data;
}

void str_print(const hv_print_t *print, hv_obj_t self, hv_print_kind_t kind) {
    size_t len;
    const char *s = (const char *)str_bytes(self, &len);
    if (kind == PRINT_REPR) {
        hv_print_str(print, "'");
    }
    hv_print_strn(print, s, len, 0, ' ', 0);
    if (kind == PRINT_REPR) {
        hv_print_str(print, "'");
    }
}

hv_obj_t str_binary_op(hv_binary_op_t op, hv_obj_t lhs, hv_obj_t rhs) {
    if (op == HV_BINARY_OP_EQUAL && hv_obj_is_str(rhs)) {
        return hv_obj_new_bool(hv_obj_str_equal(lhs, rhs));
    }
    return HV_OBJ_NULL;
}

}  // namespace

extern const hv_obj_type_t hv_type_str __attribute__((weak));
HV_DEFINE_CONST_OBJ_TYPE(hv_type_str, HV_QSTR_str, TYPEFLAG_JSON, print, str_print, binary_op, str_binary_op);

__attribute__((weak)) bool hv_obj_str_equal(hv_obj_t s1, hv_obj_t s2) {
    size_t l1, l2;
    const uint8_t *d1 = str_bytes(s1, &l1);
    const uint8_t *d2 = str_bytes(s2, &l2);
    return l1 == l2 && memcmp(d1, d2, l1) == 0;
}
