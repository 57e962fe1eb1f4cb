// _bleio.ScanResults: iterating waits for the next advertisement found, and ends once the scan is over and
// every one found has been taken (or a keyboard interrupt is pending).
#include "shared-bindings/_bleio/ScanResults.h"

#include "py/runtime.h"

namespace {
hv_obj_t scanresults_iternext(hv_obj_t self_in) {
    return common_hal_bleio_scanresults_next((bleio_scanresults_obj_t *)HV_OBJ_TO_PTR(self_in));
}
}  // namespace

HV_DEFINE_CONST_OBJ_TYPE(
    bleio_scanresults_type, HV_QSTR_ScanResults, TYPEFLAG_ITER_IS_NEXT, iter, scanresults_iternext);
