// The collections module: OrderedDict (deque and namedtuple join it with the stream types).
#include "py/objdict.h"
#include "py/objfun.h"
#include "py/objmodule.h"

namespace {

const hv_rom_map_elem_t collections_module_globals_table[] = {
    {HV_ROM_QSTR(HV_QSTR___name__), HV_ROM_QSTR(HV_QSTR_collections)},
    {HV_ROM_QSTR(HV_QSTR_OrderedDict), HV_ROM_PTR(&hv_type_ordereddict)},
};
HV_DEFINE_CONST_DICT(collections_module_globals, collections_module_globals_table);

}  // namespace

extern const hv_obj_module_t hv_module_collections;
HV_DEFINE_BUILTIN_MODULE(hv_module_collections, collections_module_globals);
