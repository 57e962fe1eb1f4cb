// The busio module: the I2C, SPI and UART bus types. The buses themselves come from the device tree
// (board.I2C(), board.SPI(), board.UART()).
#include "py/objfun.h"
#include "py/objmodule.h"
#include "shared-bindings/busio/I2C.h"
#include "shared-bindings/busio/SPI.h"
#include "shared-bindings/busio/UART.h"

namespace {
const hv_rom_map_elem_t busio_module_globals_table[] = {
    {HV_ROM_QSTR(HV_QSTR___name__), HV_ROM_QSTR(HV_QSTR_busio)},
    {HV_ROM_QSTR(HV_QSTR_I2C), HV_ROM_PTR(&busio_i2c_type)},
    {HV_ROM_QSTR(HV_QSTR_SPI), HV_ROM_PTR(&busio_spi_type)},
    {HV_ROM_QSTR(HV_QSTR_UART), HV_ROM_PTR(&busio_uart_type)},
};
HV_DEFINE_CONST_DICT(busio_module_globals, busio_module_globals_table);
}  // namespace

HV_DEFINE_BUILTIN_MODULE(hv_module_busio, busio_module_globals);
HV_REGISTER_MODULE(busio, hv_module_busio);
