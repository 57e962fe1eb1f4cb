// Weak stand-ins for the operations maps use that belong to units which are not part of the firmware yet
// (the runtime's hash operation, the str type and its equality). A real definition, once linked, takes
// precedence over these.
#include <string.h>

#include "py/obj.h"
#include "py/qstr.h"

namespace {

const uint8_t *str_bytes(hv_obj_t o, size_t *len) {
    if (hv_obj_is_qstr(o)) {
        return qstr_data(HV_OBJ_QSTR_VALUE(o), len);
    }
    const hv_obj_str_t *s = (const hv_obj_str_t *)o;
    *len = s->len;
    return s->data;
}

hv_obj_t str_binary_op(hv_binary_op_t op, hv_obj_t lhs, hv_obj_t rhs) {
    if (op == HV_BINARY_OP_EQUAL && hv_obj_is_str(rhs)) {
        return hv_obj_new_bool(hv_obj_str_equal(lhs, rhs));
    }
    return HV_OBJ_NULL;
}

}  // namespace

extern const hv_obj_type_t hv_type_str __attribute__((weak));
HV_DEFINE_CONST_OBJ_TYPE(hv_type_str, HV_QSTR_str, 0, binary_op, str_binary_op);

__attribute__((weak)) bool hv_obj_str_equal(hv_obj_t s1, hv_obj_t s2) {
    size_t l1, l2;
    const uint8_t *d1 = str_bytes(s1, &l1);
    const uint8_t *d2 = str_bytes(s2, &l2);
    return l1 == l2 && memcmp(d1, d2, l1) == 0;
}

// Hash: small integers are their own hash, strings hash their bytes, other objects ask their type and
// otherwise hash by identity.
__attribute__((weak)) hv_obj_t hv_unary_op(hv_unary_op_t op, hv_obj_t arg) {
    if (op != HV_UNARY_OP_HASH) {
        return HV_OBJ_NULL;
    }
    if (hv_obj_is_small_int(arg)) {
        return arg;
    }
    if (hv_obj_is_qstr(arg)) {
        return HV_OBJ_NEW_SMALL_INT(qstr_hash(HV_OBJ_QSTR_VALUE(arg)));
    }
    if (hv_obj_is_type(arg, &hv_type_str)) {
        hv_obj_str_t *s = (hv_obj_str_t *)arg;
        if (s->hash == 0) {
            s->hash = qstr_compute_hash(s->data, s->len);
        }
        return HV_OBJ_NEW_SMALL_INT(hv_int_t(s->hash));
    }
    const hv_obj_type_t *type = hv_obj_get_type(arg);
    if (HV_OBJ_TYPE_HAS_SLOT(type, unary_op)) {
        hv_obj_t r = HV_OBJ_TYPE_GET_SLOT(type, unary_op)(op, arg);
        if (r != HV_OBJ_NULL) {
            return r;
        }
    }
    return HV_OBJ_NEW_SMALL_INT(hv_int_t((uintptr_t)arg >> 2));
}
