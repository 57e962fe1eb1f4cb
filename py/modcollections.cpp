// The collections module: deque, namedtuple and OrderedDict.
#include "py/objattrtuple.h"
#include "py/objdict.h"
#include "py/objfun.h"
#include "py/objmodule.h"

// Binds three names, besides __name__, to objects that already exist as constants, and registers
// the resulting read-only table as the collections module; no function is defined here, so a new
// name takes just one more row in the table.
extern const hv_obj_type_t hv_type_deque;

namespace {

const hv_rom_map_elem_t collections_module_globals_table[] = {
    {HV_ROM_QSTR(HV_QSTR___name__), HV_ROM_QSTR(HV_QSTR_collections)},
    {HV_ROM_QSTR(HV_QSTR_deque), HV_ROM_PTR(&hv_type_deque)},
    {HV_ROM_QSTR(HV_QSTR_namedtuple), HV_ROM_PTR(&hv_namedtuple_obj)},
    {HV_ROM_QSTR(HV_QSTR_OrderedDict), HV_ROM_PTR(&hv_type_ordereddict)},
};
HV_DEFINE_CONST_DICT(collections_module_globals, collections_module_globals_table);

}  // namespace

extern const hv_obj_module_t hv_module_collections;
HV_DEFINE_BUILTIN_MODULE(hv_module_collections, collections_module_globals);
HV_REGISTER_EXTENSIBLE_MODULE(collections, hv_module_collections);
