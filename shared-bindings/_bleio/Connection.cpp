// _bleio.Connection: disconnect, connected, max_packet_length and connection_interval; pairing, bonding,
// remote service discovery and interval changes are not provided on this board.
#include "shared-bindings/_bleio/Connection.h"

#include "py/argcheck.h"
#include "py/runtime.h"
#include "shared-bindings/_bleio/properties.h"

namespace {

bleio_connection_obj_t *self_of(hv_obj_t self_in) { return (bleio_connection_obj_t *)HV_OBJ_TO_PTR(self_in); }

// The live connection, or ConnectionError for one that has ended.
bleio_connection_internal_t *connected_or_raise(hv_obj_t self_in) {
    // Getters that read the connection's internals come through here, so on an ended connection
    // they raise before the pointer is used. The raise does not return, so the return below is
    // reached just for a live connection.
    bleio_connection_obj_t *self = self_of(self_in);
    if (!common_hal_bleio_connection_get_connected(self)) {
        hv_raise_msg(&hv_type_ConnectionError,
            HV_ERROR_TEXT("Connection has been disconnected and can no longer be used. Create a new connection."));
    }
    return self->connection;
}

// Unlike the getters that use connected_or_raise, this raises no ConnectionError of its own for an
// ended connection: a null pointer is skipped and the call returns None.
hv_obj_t connection_disconnect(hv_obj_t self_in) {
    bleio_connection_obj_t *self = self_of(self_in);
    if (self->connection != nullptr) common_hal_bleio_connection_disconnect(self->connection);
    return hv_const_none;
}
HV_DEFINE_CONST_FUN_OBJ_1(connection_disconnect_obj, connection_disconnect);

// The arguments are never parsed, so a call with any options ends in NotImplementedError rather
// than in a complaint about one of them.
hv_obj_t connection_pair(size_t, const hv_obj_t *, hv_map_t *) { hv_raise_type(&hv_type_NotImplementedError); }
HV_DEFINE_CONST_FUN_OBJ_KW(connection_pair_obj, 1, connection_pair);

hv_obj_t connection_discover_remote_services(size_t, const hv_obj_t *, hv_map_t *) {
    hv_raise_type(&hv_type_NotImplementedError);
}
HV_DEFINE_CONST_FUN_OBJ_KW(connection_discover_remote_services_obj, 1, connection_discover_remote_services);

// This asks about the wrapper object itself and does not go through connected_or_raise, so that a
// program can test an ended connection and get False instead of an exception.
hv_obj_t connection_get_connected(hv_obj_t self_in) {
    return hv_obj_new_bool(common_hal_bleio_connection_get_connected(self_of(self_in)));
}
BLEIO_READONLY_PROPERTY(connection_connected, connection_get_connected);

// Pairing cannot succeed here, since connection_pair raises, so the answer is a constant. It reads
// nothing from the object and therefore also works after the connection has ended.
hv_obj_t connection_get_paired(hv_obj_t) { return hv_const_false; }
BLEIO_READONLY_PROPERTY(connection_paired, connection_get_paired);

hv_obj_t connection_get_max_packet_length(hv_obj_t self_in) {
    return hv_obj_new_int(common_hal_bleio_connection_get_max_packet_length(connected_or_raise(self_in)));
}
BLEIO_READONLY_PROPERTY(connection_max_packet_length, connection_get_max_packet_length);

hv_obj_t connection_get_connection_interval(hv_obj_t self_in) {
    return hv_obj_new_float(common_hal_bleio_connection_get_connection_interval(connected_or_raise(self_in)));
}
// The property has a setter although it just raises, so assigning an interval reports
// NotImplementedError. BLEIO_READONLY_PROPERTY would leave None in the setter's place. Reading the
// interval works while the connection is live.
hv_obj_t connection_set_connection_interval(hv_obj_t, hv_obj_t) { hv_raise_type(&hv_type_NotImplementedError); }
BLEIO_PROPERTY(connection_connection_interval, connection_get_connection_interval, connection_set_connection_interval);

const hv_rom_map_elem_t connection_locals_table[] = {
    {HV_ROM_QSTR(HV_QSTR_disconnect), HV_ROM_PTR(&connection_disconnect_obj)},
    {HV_ROM_QSTR(HV_QSTR_pair), HV_ROM_PTR(&connection_pair_obj)},
    {HV_ROM_QSTR(HV_QSTR_discover_remote_services), HV_ROM_PTR(&connection_discover_remote_services_obj)},
    {HV_ROM_QSTR(HV_QSTR_connected), HV_ROM_PTR(&connection_connected_obj)},
    {HV_ROM_QSTR(HV_QSTR_paired), HV_ROM_PTR(&connection_paired_obj)},
    {HV_ROM_QSTR(HV_QSTR_max_packet_length), HV_ROM_PTR(&connection_max_packet_length_obj)},
    {HV_ROM_QSTR(HV_QSTR_connection_interval), HV_ROM_PTR(&connection_connection_interval_obj)},
};
HV_DEFINE_CONST_DICT(connection_locals_dict, connection_locals_table);

}  // namespace

// No make_new is given: the objects come from bleio_connection_new_from_internal, not from a
// constructor called by Python code.
HV_DEFINE_CONST_OBJ_TYPE(
    bleio_connection_type, HV_QSTR_Connection, TYPEFLAG_SPECIAL_ACCESSORS, locals_dict, &connection_locals_dict);
