// The jpegio module: a module object with its name, the least that meets the built-in module table.
#include "py/objfun.h"
#include "py/objmodule.h"

HV_DEFINE_NAME_ONLY_MODULE(hv_module_jpegio, HV_QSTR_jpegio);
HV_REGISTER_MODULE(jpegio, hv_module_jpegio);
