// The _bleio module: its classes, the adapter, the exceptions (printed as "_bleio.<name>" in exception
// reports), set_adapter, and __init__, which starts the adapter when the module is imported.
#include "shared-bindings/_bleio/__init__.h"

#include "py/hvprint.h"
#include "py/objexcept.h"
#include "py/objfun.h"
#include "py/objmodule.h"
#include "py/runtime.h"
#include "shared-bindings/_bleio/Adapter.h"
#include "shared-bindings/_bleio/Address.h"
#include "shared-bindings/_bleio/Attribute.h"
#include "shared-bindings/_bleio/Connection.h"
#include "shared-bindings/_bleio/ScanEntry.h"
#include "shared-bindings/_bleio/ScanResults.h"
#include "shared-bindings/_bleio/UUID.h"
#include "shared-bindings/_bleio/gatt.h"

namespace {
// An exception report names the module before the class.
void bleio_exception_print(const hv_print_t *print, hv_obj_t o, hv_print_kind_t kind) {
    // The prefix is added for PRINT_EXC alone; the other print kinds, such as str() and repr(),
    // show what hv_obj_exception_print gives by itself.
    if (kind == PRINT_EXC) hv_print_str(print, "_bleio.");
    hv_obj_exception_print(print, o, kind);
}
}  // namespace

// The base of the module's exceptions. RoleError and SecurityError name it as their parent, so a
// handler for BluetoothError catches them too, and one for Exception catches all three.
HV_DEFINE_CONST_OBJ_TYPE(bleio_bluetooth_error_type, HV_QSTR_BluetoothError, 0, make_new, hv_obj_exception_make_new,
    print, bleio_exception_print, attr, hv_obj_exception_attr, parent, &hv_type_Exception);
// The print, make_new and attr slots are filled in again for each derived type, so that its
// reports carry the same module prefix as those of the base.
HV_DEFINE_CONST_OBJ_TYPE(bleio_role_error_type, HV_QSTR_RoleError, 0, make_new, hv_obj_exception_make_new, print,
    bleio_exception_print, attr, hv_obj_exception_attr, parent, &bleio_bluetooth_error_type);
HV_DEFINE_CONST_OBJ_TYPE(bleio_security_error_type, HV_QSTR_SecurityError, 0, make_new, hv_obj_exception_make_new,
    print, bleio_exception_print, attr, hv_obj_exception_attr, parent, &bleio_bluetooth_error_type);

// Raises the base type, so code that wants RoleError or SecurityError must raise that type itself.
// It is declared noreturn: nothing after a call to it runs.
void hv_raise_bleio_BluetoothError(hv_rom_error_text_t msg) { hv_raise_msg(&bleio_bluetooth_error_type, msg); }

namespace {

// Refuses whatever object it is given. The module's adapter is a fixed entry in the constant table
// below, so there is nothing that this could replace.
hv_obj_t bleio_set_adapter(hv_obj_t) { hv_raise_NotImplementedError(HV_ERROR_TEXT("Read-only")); }
HV_DEFINE_CONST_FUN_OBJ_1(bleio_set_adapter_obj, bleio_set_adapter);

// The globals table lists this under __init__, the name by which it is run at import. It takes no
// arguments, and a program reaches the module's names after the adapter has been started.
hv_obj_t bleio_module_init() {
    common_hal_bleio_init();
    return hv_const_none;
}
HV_DEFINE_CONST_FUN_OBJ_0(bleio_module_init_obj, bleio_module_init);

// Adapter is the class, while adapter is the one object that common_hal_bleio_init starts. The
// GATT classes are listed as well, so looking up their names works and an error comes when one is
// constructed.
const hv_rom_map_elem_t bleio_module_globals_table[] = {
    {HV_ROM_QSTR(HV_QSTR___name__), HV_ROM_QSTR(HV_QSTR__bleio)},
    {HV_ROM_QSTR(HV_QSTR___init__), HV_ROM_PTR(&bleio_module_init_obj)},
    {HV_ROM_QSTR(HV_QSTR_Adapter), HV_ROM_PTR(&bleio_adapter_type)},
    {HV_ROM_QSTR(HV_QSTR_Address), HV_ROM_PTR(&bleio_address_type)},
    {HV_ROM_QSTR(HV_QSTR_Attribute), HV_ROM_PTR(&bleio_attribute_type)},
    {HV_ROM_QSTR(HV_QSTR_Connection), HV_ROM_PTR(&bleio_connection_type)},
    {HV_ROM_QSTR(HV_QSTR_Characteristic), HV_ROM_PTR(&bleio_characteristic_type)},
    {HV_ROM_QSTR(HV_QSTR_CharacteristicBuffer), HV_ROM_PTR(&bleio_characteristic_buffer_type)},
    {HV_ROM_QSTR(HV_QSTR_Descriptor), HV_ROM_PTR(&bleio_descriptor_type)},
    {HV_ROM_QSTR(HV_QSTR_PacketBuffer), HV_ROM_PTR(&bleio_packet_buffer_type)},
    {HV_ROM_QSTR(HV_QSTR_ScanEntry), HV_ROM_PTR(&bleio_scanentry_type)},
    {HV_ROM_QSTR(HV_QSTR_ScanResults), HV_ROM_PTR(&bleio_scanresults_type)},
    {HV_ROM_QSTR(HV_QSTR_Service), HV_ROM_PTR(&bleio_service_type)},
    {HV_ROM_QSTR(HV_QSTR_UUID), HV_ROM_PTR(&bleio_uuid_type)},
    {HV_ROM_QSTR(HV_QSTR_adapter), HV_ROM_PTR(&common_hal_bleio_adapter_obj)},
    {HV_ROM_QSTR(HV_QSTR_set_adapter), HV_ROM_PTR(&bleio_set_adapter_obj)},
    {HV_ROM_QSTR(HV_QSTR_BluetoothError), HV_ROM_PTR(&bleio_bluetooth_error_type)},
    {HV_ROM_QSTR(HV_QSTR_RoleError), HV_ROM_PTR(&bleio_role_error_type)},
    {HV_ROM_QSTR(HV_QSTR_SecurityError), HV_ROM_PTR(&bleio_security_error_type)},
};
HV_DEFINE_CONST_DICT(bleio_module_globals, bleio_module_globals_table);

}  // namespace

HV_DEFINE_BUILTIN_MODULE(hv_module_bleio, bleio_module_globals);
// This ties the name _bleio to the module object; the __name__ entry in the table above must agree
// with it.
HV_REGISTER_MODULE(_bleio, hv_module_bleio);
