// The built-in module tables: the modules registered in the interpreter core's own sources.
#include "py/objmodule.h"

#include "genhdr/moduledefs_m33.generated.h"

HV_DEFINE_MODULE_TABLES(HV_BUILTIN_MODULE_LIST, HV_EXTENSIBLE_MODULE_LIST);
