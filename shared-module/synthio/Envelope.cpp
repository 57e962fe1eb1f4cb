#include "shared-module/synthio/Envelope.h"

#include "py/argcheck.h"
#include "py/objtuple.h"
#include "py/runtime.h"

void synthio_envelope_definition_set(synthio_envelope_definition_t *def, hv_obj_t envelope, uint32_t sample_rate) {
    if (envelope == hv_const_none) {
        synthio_envelope_definition_set_default(def);
        return;
    }
    hv_arg_validate_type(envelope, &synthio_envelope_type_obj, HV_QSTR_envelope);
    // The constructor checked the fields: five floats, times not negative and levels in 0..1.
    const hv_obj_tuple_t *t = (const hv_obj_tuple_t *)HV_OBJ_TO_PTR(envelope);
    synthio_envelope_definition_set_values(def, hv_obj_get_float(t->items[0]), hv_obj_get_float(t->items[1]),
        hv_obj_get_float(t->items[2]), hv_obj_get_float(t->items[3]), hv_obj_get_float(t->items[4]), sample_rate);
}
