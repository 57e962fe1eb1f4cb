// The audiofilters module: a module object with its name, the least that meets the built-in module table.
#include "py/objfun.h"
#include "py/objmodule.h"

HV_DEFINE_NAME_ONLY_MODULE(hv_module_audiofilters, HV_QSTR_audiofilters);
HV_REGISTER_MODULE(audiofilters, hv_module_audiofilters);
