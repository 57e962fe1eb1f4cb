// _bleio.ScanEntry: the advertiser's address, the advertising data, RSSI, whether it was connectable and a
// scan response, and matches(prefixes, *, match_all=True).
#include "shared-bindings/_bleio/ScanEntry.h"

#include "py/argcheck.h"
#include "py/objstr.h"
#include "py/runtime.h"
#include "shared-bindings/_bleio/properties.h"
#include "shared-module/_bleio/advertising_data.h"

namespace {

bleio_scanentry_obj_t *self_of(hv_obj_t self_in) { return (bleio_scanentry_obj_t *)HV_OBJ_TO_PTR(self_in); }

// Hands the entry's stored advertising data and the caller's prefixes, both as pointer and length,
// to bleio_scanentry_data_matches and turns its answer into a Python bool. The prefixes may be any
// object with a readable buffer; anything else raises before the data is looked at.
hv_obj_t scanentry_matches(size_t n_args, const hv_obj_t *pos_args, hv_map_t *kw_args) {
    enum { ARG_prefixes, ARG_match_all };
    static const hv_arg_t allowed[] = {
        {HV_QSTR_prefixes, HV_ARG_OBJ | HV_ARG_REQUIRED, {.u_obj = HV_OBJ_NULL}},
        {HV_QSTR_match_all, HV_ARG_BOOL | HV_ARG_KW_ONLY, {.u_bool = true}},
    };
    hv_arg_val_t args[HV_ARRAY_SIZE(allowed)];
    // pos_args[0] is the entry itself, so parsing starts one further on. For entry.matches(p),
    // n_args is 2 and one positional argument is left to parse.
    hv_arg_parse_all(n_args - 1, pos_args + 1, kw_args, HV_ARRAY_SIZE(allowed), allowed, args);
    hv_buffer_info_t prefixes;
    hv_get_buffer_raise(args[ARG_prefixes].u_obj, &prefixes, HV_BUFFER_READ);
    size_t len;
    // The length comes from the object, not from a terminator, so zero bytes inside the
    // advertising data do not cut it short.
    const char *data = hv_obj_str_get_data(self_of(pos_args[0])->data, &len);
    // The last parameter has the opposite sense of match_all, hence the negation: the default
    // match_all=True is passed on as false, and match_all=False as true.
    return hv_obj_new_bool(bleio_scanentry_data_matches(
        (const uint8_t *)data, len, (const uint8_t *)prefixes.buf, prefixes.len, !args[ARG_match_all].u_bool));
}
HV_DEFINE_CONST_FUN_OBJ_KW(scanentry_matches_obj, 1, scanentry_matches);

hv_obj_t scanentry_get_address(hv_obj_t self_in) { return HV_OBJ_FROM_PTR(self_of(self_in)->address); }
BLEIO_READONLY_PROPERTY(scanentry_address, scanentry_get_address);

// The data is already held as a Python object, so it is returned as it is. It is the same object
// that scanentry_matches searches.
hv_obj_t scanentry_get_advertisement_bytes(hv_obj_t self_in) { return self_of(self_in)->data; }
BLEIO_READONLY_PROPERTY(scanentry_advertisement_bytes, scanentry_get_advertisement_bytes);

hv_obj_t scanentry_get_rssi(hv_obj_t self_in) { return HV_OBJ_NEW_SMALL_INT(self_of(self_in)->rssi); }
BLEIO_READONLY_PROPERTY(scanentry_rssi, scanentry_get_rssi);

hv_obj_t scanentry_get_connectable(hv_obj_t self_in) { return hv_obj_new_bool(self_of(self_in)->connectable); }
BLEIO_READONLY_PROPERTY(scanentry_connectable, scanentry_get_connectable);

hv_obj_t scanentry_get_scan_response(hv_obj_t self_in) { return hv_obj_new_bool(self_of(self_in)->scan_response); }
BLEIO_READONLY_PROPERTY(scanentry_scan_response, scanentry_get_scan_response);

const hv_rom_map_elem_t scanentry_locals_table[] = {
    {HV_ROM_QSTR(HV_QSTR_address), HV_ROM_PTR(&scanentry_address_obj)},
    {HV_ROM_QSTR(HV_QSTR_advertisement_bytes), HV_ROM_PTR(&scanentry_advertisement_bytes_obj)},
    {HV_ROM_QSTR(HV_QSTR_rssi), HV_ROM_PTR(&scanentry_rssi_obj)},
    {HV_ROM_QSTR(HV_QSTR_connectable), HV_ROM_PTR(&scanentry_connectable_obj)},
    {HV_ROM_QSTR(HV_QSTR_scan_response), HV_ROM_PTR(&scanentry_scan_response_obj)},
    {HV_ROM_QSTR(HV_QSTR_matches), HV_ROM_PTR(&scanentry_matches_obj)},
};
HV_DEFINE_CONST_DICT(scanentry_locals_dict, scanentry_locals_table);

}  // namespace

// Without a make_new there is no constructor for Python code to call, and the properties have no
// setters, so from Python an entry is read but not built or altered through this table.
HV_DEFINE_CONST_OBJ_TYPE(
    bleio_scanentry_type, HV_QSTR_ScanEntry, TYPEFLAG_SPECIAL_ACCESSORS, locals_dict, &scanentry_locals_dict);
