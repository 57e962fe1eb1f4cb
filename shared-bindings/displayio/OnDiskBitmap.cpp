// displayio.OnDiskBitmap: opening the file (by path or an open binary file), its size and its shader.
#include "shared-bindings/displayio/OnDiskBitmap.h"

#include "extmod/vfs.h"
#include "extmod/vfs_fat_file.h"
#include "py/argcheck.h"
#include "py/objfun.h"
#include "py/objtype.h"
#include "py/runtime.h"
#include "shared-module/displayio/OnDiskBitmap.h"

namespace {

// Opens an image file for Python and exposes its size and pixel shader as read-only properties.
// The constructor accepts a path or a file that is already open, brings both to one kind of file
// object and gives that to the shared-module code. The getters afterwards only ask the native
// object, which this cast takes from the Python handle without a check.
displayio_ondiskbitmap_t *self_of(hv_obj_t self_in) { return (displayio_ondiskbitmap_t *)HV_OBJ_TO_PTR(self_in); }

hv_obj_t ondiskbitmap_make_new(const hv_obj_type_t *type, size_t n_args, size_t n_kw, const hv_obj_t *args) {
    // Exactly one positional argument is taken, with no keywords.
    hv_arg_check_num(n_args, n_kw, 1, 1, false);
    hv_obj_t file = args[0];
    if (hv_obj_is_str(file)) {
        // A path is opened in "rb" mode, because the type check below accepts binary files only.
        hv_obj_t open_args[2] = {file, HV_OBJ_NEW_QSTR(HV_QSTR_rb)};
        file = hv_vfs_open(2, open_args, nullptr);
    }
    // Applies to files opened above as well as to those passed in. Only the FAT file system's
    // binary file type passes, so text files and other stream-like objects raise TypeError before
    // anything is allocated.
    if (!hv_obj_is_type(file, &hv_type_vfs_fat_fileio)) {
        hv_raise_TypeError(HV_ERROR_TEXT("file must be a file opened in byte mode"));
    }
    displayio_ondiskbitmap_t *self = hv_obj_malloc(displayio_ondiskbitmap_t, type);
    // The native object receives the file itself, whichever way it was opened. A caller who passed
    // an open file shares that same object.
    common_hal_displayio_ondiskbitmap_construct(self, file);
    return HV_OBJ_FROM_PTR(self);
}

hv_obj_t ondiskbitmap_get_width(hv_obj_t self_in) {
    return HV_OBJ_NEW_SMALL_INT(common_hal_displayio_ondiskbitmap_get_width(self_of(self_in)));
}
HV_DEFINE_CONST_FUN_OBJ_1(ondiskbitmap_get_width_obj, ondiskbitmap_get_width);
const hv_obj_property_t ondiskbitmap_width_obj = {
    {&hv_type_property}, {HV_ROM_PTR(&ondiskbitmap_get_width_obj), hv_const_none, hv_const_none}};

hv_obj_t ondiskbitmap_get_height(hv_obj_t self_in) {
    return HV_OBJ_NEW_SMALL_INT(common_hal_displayio_ondiskbitmap_get_height(self_of(self_in)));
}
HV_DEFINE_CONST_FUN_OBJ_1(ondiskbitmap_get_height_obj, ondiskbitmap_get_height);
const hv_obj_property_t ondiskbitmap_height_obj = {
    {&hv_type_property}, {HV_ROM_PTR(&ondiskbitmap_get_height_obj), hv_const_none, hv_const_none}};

hv_obj_t ondiskbitmap_get_pixel_shader(hv_obj_t self_in) {
    // The shader is already a Python object, so it is returned as it is, without the wrapping that
    // width and height need.
    return common_hal_displayio_ondiskbitmap_get_pixel_shader(self_of(self_in));
}
HV_DEFINE_CONST_FUN_OBJ_1(ondiskbitmap_get_pixel_shader_obj, ondiskbitmap_get_pixel_shader);
// With no setter, the shader cannot be swapped through this property.
const hv_obj_property_t ondiskbitmap_pixel_shader_obj = {
    {&hv_type_property}, {HV_ROM_PTR(&ondiskbitmap_get_pixel_shader_obj), hv_const_none, hv_const_none}};

const hv_rom_map_elem_t ondiskbitmap_locals_table[] = {
    {HV_ROM_QSTR(HV_QSTR_width), HV_ROM_PTR(&ondiskbitmap_width_obj)},
    {HV_ROM_QSTR(HV_QSTR_height), HV_ROM_PTR(&ondiskbitmap_height_obj)},
    {HV_ROM_QSTR(HV_QSTR_pixel_shader), HV_ROM_PTR(&ondiskbitmap_pixel_shader_obj)},
};
HV_DEFINE_CONST_DICT(ondiskbitmap_locals_dict, ondiskbitmap_locals_table);

}  // namespace

HV_DEFINE_CONST_OBJ_TYPE(displayio_ondiskbitmap_type, HV_QSTR_OnDiskBitmap, TYPEFLAG_SPECIAL_ACCESSORS, make_new,
    ondiskbitmap_make_new, locals_dict, &ondiskbitmap_locals_dict);
