// Weak stand-ins for the tuple and bytes constructors until the firmware has those types; a real
// definition, once linked, takes precedence.
#include <string.h>

#include "py/misc.h"
#include "py/obj.h"
#include "py/qstr.h"

__attribute__((weak)) hv_obj_t hv_obj_new_tuple(size_t n, const hv_obj_t *items) {
    hv_obj_tuple_t *t = (hv_obj_tuple_t *)hv_obj_malloc_helper(sizeof(hv_obj_tuple_t) + n * sizeof(hv_obj_t),
        &hv_type_tuple);
    t->len = n;
    if (items != nullptr) {
        memcpy(t->items, items, n * sizeof(hv_obj_t));
    }
    return HV_OBJ_FROM_PTR(t);
}

__attribute__((weak)) hv_obj_t hv_obj_new_bytes(const uint8_t *data, size_t len) {
    hv_obj_str_t *s = (hv_obj_str_t *)hv_obj_malloc_helper(sizeof(hv_obj_str_t), &hv_type_bytes);
    uint8_t *copy = (uint8_t *)m_malloc(len + 1);
    memcpy(copy, data, len);
    copy[len] = 0;
    s->len = len;
    s->data = copy;
    s->hash = qstr_compute_hash(copy, len);
    return HV_OBJ_FROM_PTR(s);
}
