// The displayio module: the pixel sources, shaders and layers that scenes are made of, and the release of
// the displays built in the static slots.
#include "py/objfun.h"
#include "py/objmodule.h"
#include "shared-bindings/displayio/Bitmap.h"
#include "shared-bindings/displayio/ColorConverter.h"
#include "shared-bindings/displayio/Colorspace.h"
#include "shared-bindings/displayio/Group.h"
#include "shared-bindings/displayio/OnDiskBitmap.h"
#include "shared-bindings/displayio/Palette.h"
#include "shared-bindings/displayio/TileGrid.h"
#include "shared-module/displayio/__init__.h"
#include "supervisor/shared/display_terminal.h"

namespace {

// Frees the display and display-bus slots, so new ones can be built.
hv_obj_t displayio_release_displays() {
    common_hal_displayio_release_displays();
    return hv_const_none;
}
HV_DEFINE_CONST_FUN_OBJ_0(displayio_release_displays_obj, displayio_release_displays);

const hv_rom_map_elem_t displayio_module_globals_table[] = {
    {HV_ROM_QSTR(HV_QSTR___name__), HV_ROM_QSTR(HV_QSTR_displayio)},
    {HV_ROM_QSTR(HV_QSTR_Bitmap), HV_ROM_PTR(&displayio_bitmap_type)},
    {HV_ROM_QSTR(HV_QSTR_ColorConverter), HV_ROM_PTR(&displayio_colorconverter_type)},
    {HV_ROM_QSTR(HV_QSTR_Colorspace), HV_ROM_PTR(&displayio_colorspace_type)},
    {HV_ROM_QSTR(HV_QSTR_Group), HV_ROM_PTR(&displayio_group_type)},
    {HV_ROM_QSTR(HV_QSTR_OnDiskBitmap), HV_ROM_PTR(&displayio_ondiskbitmap_type)},
    {HV_ROM_QSTR(HV_QSTR_Palette), HV_ROM_PTR(&displayio_palette_type)},
    {HV_ROM_QSTR(HV_QSTR_TileGrid), HV_ROM_PTR(&displayio_tilegrid_type)},
    {HV_ROM_QSTR(HV_QSTR_release_displays), HV_ROM_PTR(&displayio_release_displays_obj)},
    {HV_ROM_QSTR(HV_QSTR_ONDREL_TERMINAL), HV_ROM_PTR(&ondrel_splash)},
};
HV_DEFINE_CONST_DICT(displayio_module_globals, displayio_module_globals_table);

}  // namespace

HV_DEFINE_BUILTIN_MODULE(hv_module_displayio, displayio_module_globals);
HV_REGISTER_MODULE(displayio, hv_module_displayio);
