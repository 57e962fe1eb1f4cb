// The GATT classes: not provided on this board (see gatt.h).
#include "shared-bindings/_bleio/gatt.h"

#include "py/runtime.h"

namespace {
// The five types below share this constructor. It looks at none of its arguments, so a call raises
// NotImplementedError whatever is passed, and no object of these types comes from it.
hv_obj_t not_provided_make_new(const hv_obj_type_t *, size_t, size_t, const hv_obj_t *) {
    hv_raise_type(&hv_type_NotImplementedError);
}
}  // namespace

HV_DEFINE_CONST_OBJ_TYPE(bleio_service_type, HV_QSTR_Service, 0, make_new, not_provided_make_new);
HV_DEFINE_CONST_OBJ_TYPE(bleio_characteristic_type, HV_QSTR_Characteristic, 0, make_new, not_provided_make_new);
HV_DEFINE_CONST_OBJ_TYPE(bleio_descriptor_type, HV_QSTR_Descriptor, 0, make_new, not_provided_make_new);
HV_DEFINE_CONST_OBJ_TYPE(
    bleio_characteristic_buffer_type, HV_QSTR_CharacteristicBuffer, 0, make_new, not_provided_make_new);
HV_DEFINE_CONST_OBJ_TYPE(bleio_packet_buffer_type, HV_QSTR_PacketBuffer, 0, make_new, not_provided_make_new);
