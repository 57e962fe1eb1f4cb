// Running the finaliser of an unreachable object. For an object of a native type, __del__ is looked up in
// the namespace of its type and of its native bases, and called through the call slot of the function
// object found there. A native namespace is keyed by interned names, so the name's word is found by
// identity with a scan of the table (which is what an ordered constant table's lookup does anyway); no
// hashing is needed while the collector runs. An object whose type is a class (class instances are
// allocated without a finaliser, so only a native constructor that was handed a class gets here) finds
// __del__ through the class and its bases, without __getattr__, and calls it bound to the object.
#include "py/gc_finalise.h"

#include "py/hvprint.h"
#include "py/map.h"
#include "py/nlr.h"
#include "py/obj.h"
#include "py/objdict.h"
#include "py/objtype.h"
#include "py/qstr.h"
#include "py/runtime.h"

namespace {

hv_obj_t find_del(const hv_obj_type_t *type) {
    // A chain of native bases is short; the bound guards against a malformed cycle.
    for (int depth = 0; type != nullptr && depth < 16; ++depth) {
        if (HV_OBJ_TYPE_HAS_SLOT(type, locals_dict)) {
            const hv_map_t *map = &HV_OBJ_TYPE_GET_SLOT(type, locals_dict)->map;
            hv_obj_t name = HV_OBJ_NEW_QSTR(HV_QSTR___del__);
            size_t n = map->is_ordered ? map->used : map->alloc;
            for (size_t i = 0; i < n; ++i) {
                if (map->table[i].key == name) {
                    return map->table[i].value;
                }
            }
        }
        if (!HV_OBJ_TYPE_HAS_SLOT(type, parent)) {
            break;
        }
        const hv_obj_type_t *parent = (const hv_obj_type_t *)HV_OBJ_TYPE_GET_SLOT(type, parent);
        if (parent == nullptr || parent->base.type != &hv_type_type) {
            break;  // a tuple of bases: classes, which never get a finaliser
        }
        type = parent;
    }
    return HV_OBJ_NULL;
}

void run_class_del(hv_obj_t self, const hv_obj_type_t *type) {
    hv_obj_t dest[2] = {HV_OBJ_NULL, HV_OBJ_NULL};
    class_lookup_data lookup = {(hv_obj_instance_t *)self, HV_QSTR___del__, 0, dest, false};
    hv_obj_class_lookup(&lookup, type);
    if (dest[0] != HV_OBJ_NULL && dest[0] != HV_OBJ_SENTINEL) {
        hv_call_method_n_kw(0, 0, dest);
    }
}

}  // namespace

void gc_run_finaliser(void *obj) {
    hv_obj_t self = HV_OBJ_FROM_PTR(obj);
    const hv_obj_type_t *type = ((hv_obj_base_t *)obj)->type;
    if (type->flags & TYPEFLAG_USER_CLASS) {
        nlr_buf_t nlr;
        if (nlr_push(&nlr) == 0) {
            run_class_del(self, type);
            nlr_pop();
        } else {
            hv_obj_print_exception(&hv_plat_print, HV_OBJ_FROM_PTR(nlr.ret_val));
        }
        return;
    }
    hv_obj_t fun = find_del(type);
    if (fun == HV_OBJ_NULL) {
        return;
    }
    const hv_obj_type_t *fun_type = hv_obj_get_type(fun);
    if (!HV_OBJ_TYPE_HAS_SLOT(fun_type, call)) {
        return;
    }
    nlr_buf_t nlr;
    if (nlr_push(&nlr) == 0) {
        HV_OBJ_TYPE_GET_SLOT(fun_type, call)(fun, 1, 0, &self);
        nlr_pop();
    } else {
        // The collection goes on; the user sees what went wrong.
        hv_obj_print_exception(&hv_plat_print, HV_OBJ_FROM_PTR(nlr.ret_val));
    }
}
