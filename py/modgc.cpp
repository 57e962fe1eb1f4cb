// The gc module: running a collection, switching automatic collection, and the heap's free and used bytes.
#include "py/gc.h"
#include "py/obj.h"
#include "py/objfun.h"
#include "py/objmodule.h"

namespace {

// Gives scripts thin wrappers around the collector: each function passes straight on to the heap
// code and keeps no state of its own. The three that act on the collector return None, isenabled
// returns a bool, and the two memory functions take a fresh gc_info reading on each call. A new
// function also needs its function object and a row in the globals table.
hv_obj_t gc_collect_fun() {
    gc_collect();
    return hv_const_none;
}
HV_DEFINE_CONST_FUN_OBJ_0(gc_collect_obj, gc_collect_fun);

hv_obj_t gc_disable_fun() {
    gc_disable();
    return hv_const_none;
}
HV_DEFINE_CONST_FUN_OBJ_0(gc_disable_obj, gc_disable_fun);

hv_obj_t gc_enable_fun() {
    gc_enable();
    return hv_const_none;
}
HV_DEFINE_CONST_FUN_OBJ_0(gc_enable_obj, gc_enable_fun);

hv_obj_t gc_isenabled_fun() { return hv_obj_new_bool(gc_is_enabled()); }
HV_DEFINE_CONST_FUN_OBJ_0(gc_isenabled_obj, gc_isenabled_fun);

// Free bytes: those of the heap now plus what a new area could add.
hv_obj_t gc_mem_free_fun() {
    gc_info_t info;
    gc_info(&info);
    return hv_obj_new_int_from_uint(info.free + info.max_new_split);
}
HV_DEFINE_CONST_FUN_OBJ_0(gc_mem_free_obj, gc_mem_free_fun);

// Added to mem_free(), this may exceed the present heap, because that figure includes space not
// yet claimed.
hv_obj_t gc_mem_alloc_fun() {
    gc_info_t info;
    // Read before the result is boxed, so memory taken for that integer is not counted.
    gc_info(&info);
    return hv_obj_new_int_from_uint(info.used);
}
HV_DEFINE_CONST_FUN_OBJ_0(gc_mem_alloc_obj, gc_mem_alloc_fun);

const hv_rom_map_elem_t gc_module_globals_table[] = {
    {HV_ROM_QSTR(HV_QSTR___name__), HV_ROM_QSTR(HV_QSTR_gc)},
    {HV_ROM_QSTR(HV_QSTR_collect), HV_ROM_PTR(&gc_collect_obj)},
    {HV_ROM_QSTR(HV_QSTR_disable), HV_ROM_PTR(&gc_disable_obj)},
    {HV_ROM_QSTR(HV_QSTR_enable), HV_ROM_PTR(&gc_enable_obj)},
    {HV_ROM_QSTR(HV_QSTR_isenabled), HV_ROM_PTR(&gc_isenabled_obj)},
    {HV_ROM_QSTR(HV_QSTR_mem_free), HV_ROM_PTR(&gc_mem_free_obj)},
    {HV_ROM_QSTR(HV_QSTR_mem_alloc), HV_ROM_PTR(&gc_mem_alloc_obj)},
};
HV_DEFINE_CONST_DICT(gc_module_globals, gc_module_globals_table);

}  // namespace

extern const hv_obj_module_t hv_module_gc;
HV_DEFINE_BUILTIN_MODULE(hv_module_gc, gc_module_globals);
HV_REGISTER_MODULE(gc, hv_module_gc);
