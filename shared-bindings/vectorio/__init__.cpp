// The vectorio module: solid shapes that join displayio groups beside tile grids.
#include "py/objmodule.h"
#include "shared-bindings/vectorio/VectorShape.h"

namespace {

const hv_rom_map_elem_t vectorio_module_globals_table[] = {
    {HV_ROM_QSTR(HV_QSTR___name__), HV_ROM_QSTR(HV_QSTR_vectorio)},
    {HV_ROM_QSTR(HV_QSTR_Circle), HV_ROM_PTR(&vectorio_circle_type)},
    {HV_ROM_QSTR(HV_QSTR_Polygon), HV_ROM_PTR(&vectorio_polygon_type)},
    {HV_ROM_QSTR(HV_QSTR_Rectangle), HV_ROM_PTR(&vectorio_rectangle_type)},
};
HV_DEFINE_CONST_DICT(vectorio_module_globals, vectorio_module_globals_table);

}  // namespace

HV_DEFINE_BUILTIN_MODULE(hv_module_vectorio, vectorio_module_globals);
HV_REGISTER_MODULE(vectorio, hv_module_vectorio);
