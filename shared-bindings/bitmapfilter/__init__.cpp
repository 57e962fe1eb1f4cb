// The bitmapfilter module: a module object with its name, the least that meets the built-in module table.
#include "py/objfun.h"
#include "py/objmodule.h"

HV_DEFINE_NAME_ONLY_MODULE(hv_module_bitmapfilter, HV_QSTR_bitmapfilter);
HV_REGISTER_MODULE(bitmapfilter, hv_module_bitmapfilter);
