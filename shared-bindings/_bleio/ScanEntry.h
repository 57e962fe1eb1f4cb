// _bleio.ScanEntry: one advertisement a scan found (made by the scan's iterator, not by Python code).
#pragma once

#include "shared-module/_bleio/ScanEntry.h"

extern const hv_obj_type_t bleio_scanentry_type;
