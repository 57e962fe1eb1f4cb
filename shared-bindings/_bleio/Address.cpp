// _bleio.Address(address, address_type=RANDOM_STATIC): six bytes, least significant first.
#include "shared-bindings/_bleio/Address.h"

#include "py/argcheck.h"
#include "py/hvprint.h"
#include "py/objstr.h"
#include "py/runtime.h"
#include "shared-bindings/_bleio/properties.h"

namespace {

// Both arguments are checked before the object is made: the address must offer a readable buffer
// of exactly 6 bytes, and the kind must lie between public_ and random_private_non_resolvable. A
// failed check raises, so no Address with a wrong length or kind comes out of here.
hv_obj_t address_make_new(const hv_obj_type_t *, size_t n_args, size_t n_kw, const hv_obj_t *all_args) {
    enum { ARG_address, ARG_address_type };
    static const hv_arg_t allowed[] = {
        {HV_QSTR_address, HV_ARG_OBJ | HV_ARG_REQUIRED, {.u_obj = HV_OBJ_NULL}},
        {HV_QSTR_address_type, HV_ARG_INT, {.u_int = (hv_int_t)bleio_address_kind::random_static}},
    };
    hv_arg_val_t args[HV_ARRAY_SIZE(allowed)];
    hv_arg_parse_all_kw_array(n_args, n_kw, all_args, HV_ARRAY_SIZE(allowed), allowed, args);
    hv_buffer_info_t buf;
    hv_get_buffer_raise(args[ARG_address].u_obj, &buf, HV_BUFFER_READ);
    hv_arg_validate_length(buf.len, 6, HV_QSTR_address);
    // The range check comes before the cast to uint8_t. Without it a value such as 256 would wrap
    // to 0 and pass for a valid kind.
    hv_int_t type = hv_arg_validate_int_range(args[ARG_address_type].u_int, (hv_int_t)bleio_address_kind::public_,
        (hv_int_t)bleio_address_kind::random_private_non_resolvable, HV_QSTR_address_type);
    return HV_OBJ_FROM_PTR(shared_module_bleio_new_address((const uint8_t *)buf.buf, (uint8_t)type));
}

bleio_address_obj_t *self_of(hv_obj_t self_in) { return (bleio_address_obj_t *)HV_OBJ_TO_PTR(self_in); }

hv_obj_t address_get_address_bytes(hv_obj_t self_in) { return hv_obj_new_bytes(self_of(self_in)->bytes, 6); }
BLEIO_READONLY_PROPERTY(address_address_bytes, address_get_address_bytes);

hv_obj_t address_get_type(hv_obj_t self_in) { return HV_OBJ_NEW_SMALL_INT(self_of(self_in)->type); }
BLEIO_READONLY_PROPERTY(address_type, address_get_type);

void address_print(const hv_print_t *print, hv_obj_t self_in, hv_print_kind_t) {
    const uint8_t *b = self_of(self_in)->bytes;
    // Storage is least significant byte first, so printing runs from b[5] down to b[0]: the bytes
    // 01 02 03 04 05 06 print as <Address 06:05:04:03:02:01>.
    hv_printf(print, "<Address %02x:%02x:%02x:%02x:%02x:%02x>", b[5], b[4], b[3], b[2], b[1], b[0]);
}

// The four kinds are literals here while address_make_new checks against bleio_address_kind, so
// the two must be kept in step.
const hv_rom_map_elem_t address_locals_table[] = {
    {HV_ROM_QSTR(HV_QSTR_address_bytes), HV_ROM_PTR(&address_address_bytes_obj)},
    {HV_ROM_QSTR(HV_QSTR_type), HV_ROM_PTR(&address_type_obj)},
    {HV_ROM_QSTR(HV_QSTR_PUBLIC), HV_ROM_INT(0)},
    {HV_ROM_QSTR(HV_QSTR_RANDOM_STATIC), HV_ROM_INT(1)},
    {HV_ROM_QSTR(HV_QSTR_RANDOM_PRIVATE_RESOLVABLE), HV_ROM_INT(2)},
    {HV_ROM_QSTR(HV_QSTR_RANDOM_PRIVATE_NON_RESOLVABLE), HV_ROM_INT(3)},
};
HV_DEFINE_CONST_DICT(address_locals_dict, address_locals_table);

}  // namespace

HV_DEFINE_CONST_OBJ_TYPE(bleio_address_type, HV_QSTR_Address, TYPEFLAG_SPECIAL_ACCESSORS, make_new, address_make_new,
    print, address_print, locals_dict, &address_locals_dict);
