// busio.UART: the type of the board's UART objects. It cannot be built from pins and has no Python members:
// its objects serve the port layer (the console channels) only.
#include "shared-bindings/busio/UART.h"

#include "py/objexcept.h"
#include "py/runtime.h"

namespace {
hv_obj_t uart_make_new(const hv_obj_type_t *, size_t, size_t, const hv_obj_t *) {
    hv_raise_type(&hv_type_NotImplementedError);
}
}  // namespace

HV_DEFINE_CONST_OBJ_TYPE(busio_uart_type, HV_QSTR_UART, 0, make_new, uart_make_new);
