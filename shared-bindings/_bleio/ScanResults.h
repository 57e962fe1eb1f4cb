// _bleio.ScanResults: the iterator of a scan's findings (made by Adapter.start_scan).
#pragma once

#include "shared-module/_bleio/ScanResults.h"

extern const hv_obj_type_t bleio_scanresults_type;
