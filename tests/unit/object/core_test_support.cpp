/*
 * Reads an exception's message back from its first argument, whether that is an interned string or
 * a str object; other arguments give empty text.
 */
#include "tests/unit/object/core_test_support.h"

#include "py/qstr.h"

std::string exception_message(hv_obj_t exc) {
    hv_obj_exception_t *e = hv_obj_exception_get_native(exc);
    if (e->args->len == 0) {
        return "";
    }
    hv_obj_t a = e->args->items[0];
    if (hv_obj_is_qstr(a)) {
        return qstr_str(hv_obj_qstr_value(a));
    }
    if (!hv_obj_is_type(a, &hv_type_str)) {
        return "";
    }
    const hv_obj_str_t *s = (const hv_obj_str_t *)a;
    return std::string((const char *)s->data, s->len);
}
