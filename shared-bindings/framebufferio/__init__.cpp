// The framebufferio module: a module object with its name, the least that meets the built-in module table.
#include "py/objfun.h"
#include "py/objmodule.h"

HV_DEFINE_NAME_ONLY_MODULE(hv_module_framebufferio, HV_QSTR_framebufferio);
HV_REGISTER_MODULE(framebufferio, hv_module_framebufferio);
