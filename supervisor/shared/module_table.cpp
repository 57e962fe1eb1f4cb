// The board's built-in module tables: every module registered in the sources of the firmware.
#include "py/objmodule.h"

#include "genhdr/moduledefs.generated.h"

HV_DEFINE_MODULE_TABLES(HV_BUILTIN_MODULE_LIST, HV_EXTENSIBLE_MODULE_LIST);
