// The audio sample protocol's lookup (see __init__.h).
#include "shared-module/audiocore/__init__.h"

const audiosample_p_t *audiosample_get_protocol(hv_obj_t obj) {
    if (obj == HV_OBJ_NULL || !hv_obj_is_obj(obj)) return nullptr;
    const hv_obj_type_t *type = hv_obj_get_type(obj);
    const audiosample_p_t *proto = (const audiosample_p_t *)HV_OBJ_TYPE_GET_SLOT_OR_NULL(type, protocol);
    // The slot may hold the record of another protocol, so the name decides; a type with a
    // different one counts as having none.
    return proto != nullptr && proto->name == HV_QSTR_protocol_audiosample ? proto : nullptr;
}
