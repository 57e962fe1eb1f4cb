// The aesio module: the AES type, its mode numbers, the block size and the key sizes.
#include "py/objfun.h"
#include "py/objmodule.h"
#include "py/objtuple.h"
#include "shared-bindings/aesio/AES.h"
#include "shared-module/aesio/AES.h"

namespace {

// A constant tuple of three items laid out as hv_obj_tuple_t.
struct key_size_tuple_t {
    hv_obj_base_t base;
    size_t len;
    hv_obj_t items[3];
};
static_assert(offsetof(key_size_tuple_t, items) == offsetof(hv_obj_tuple_t, items), "laid out as a tuple");
const key_size_tuple_t aesio_key_size_obj = {{&hv_type_tuple}, 3, {HV_ROM_INT(16), HV_ROM_INT(24), HV_ROM_INT(32)}};

const hv_rom_map_elem_t aesio_module_globals_table[] = {
    {HV_ROM_QSTR(HV_QSTR___name__), HV_ROM_QSTR(HV_QSTR_aesio)},
    {HV_ROM_QSTR(HV_QSTR_AES), HV_ROM_PTR(&aesio_aes_type)},
    {HV_ROM_QSTR(HV_QSTR_MODE_ECB), HV_ROM_INT((hv_int_t)aesio_mode_t::ECB)},
    {HV_ROM_QSTR(HV_QSTR_MODE_CBC), HV_ROM_INT((hv_int_t)aesio_mode_t::CBC)},
    {HV_ROM_QSTR(HV_QSTR_MODE_CTR), HV_ROM_INT((hv_int_t)aesio_mode_t::CTR)},
    {HV_ROM_QSTR(HV_QSTR_block_size), HV_ROM_INT(AES_BLOCKLEN)},
    {HV_ROM_QSTR(HV_QSTR_key_size), HV_ROM_PTR(&aesio_key_size_obj)},
};
HV_DEFINE_CONST_DICT(aesio_module_globals, aesio_module_globals_table);

}  // namespace

HV_DEFINE_BUILTIN_MODULE(hv_module_aesio, aesio_module_globals);
HV_REGISTER_MODULE(aesio, hv_module_aesio);
