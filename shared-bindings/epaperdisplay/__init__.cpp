// The epaperdisplay module: a module object with its name, the least that meets the built-in module table.
#include "py/objfun.h"
#include "py/objmodule.h"

HV_DEFINE_NAME_ONLY_MODULE(hv_module_epaperdisplay, HV_QSTR_epaperdisplay);
HV_REGISTER_MODULE(epaperdisplay, hv_module_epaperdisplay);
