// The sharpdisplay module: a module object with its name, the least that meets the built-in module table.
#include "py/objfun.h"
#include "py/objmodule.h"

HV_DEFINE_NAME_ONLY_MODULE(hv_module_sharpdisplay, HV_QSTR_sharpdisplay);
HV_REGISTER_MODULE(sharpdisplay, hv_module_sharpdisplay);
