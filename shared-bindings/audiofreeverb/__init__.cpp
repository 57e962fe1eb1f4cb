// The audiofreeverb module: a module object with its name, the least that meets the built-in module table.
#include "py/objfun.h"
#include "py/objmodule.h"

HV_DEFINE_NAME_ONLY_MODULE(hv_module_audiofreeverb, HV_QSTR_audiofreeverb);
HV_REGISTER_MODULE(audiofreeverb, hv_module_audiofreeverb);
