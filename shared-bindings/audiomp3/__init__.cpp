// The audiomp3 module: a module object with its name, the least that meets the built-in module table.
#include "py/objfun.h"
#include "py/objmodule.h"

HV_DEFINE_NAME_ONLY_MODULE(hv_module_audiomp3, HV_QSTR_audiomp3);
HV_REGISTER_MODULE(audiomp3, hv_module_audiomp3);
