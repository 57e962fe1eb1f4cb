// The gifio module: a module object with its name, the least that meets the built-in module table.
#include "py/objfun.h"
#include "py/objmodule.h"

HV_DEFINE_NAME_ONLY_MODULE(hv_module_gifio, HV_QSTR_gifio);
HV_REGISTER_MODULE(gifio, hv_module_gifio);
