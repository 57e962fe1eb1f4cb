// The quenmark_bus_device module and its submodules i2c_device (I2CDevice) and spi_device (SPIDevice).
#include "py/objdict.h"
#include "py/objfun.h"
#include "py/objmodule.h"
#include "shared-module/quenmark_bus_device/I2CDevice.h"
#include "shared-module/quenmark_bus_device/SPIDevice.h"

namespace {
const hv_rom_map_elem_t i2c_device_globals_table[] = {
    {HV_ROM_QSTR(HV_QSTR___name__), HV_ROM_QSTR(HV_QSTR_i2c_device)},
    {HV_ROM_QSTR(HV_QSTR_I2CDevice), HV_ROM_PTR(&quenmark_bus_device_i2cdevice_type)},
};
HV_DEFINE_CONST_DICT(i2c_device_globals, i2c_device_globals_table);

const hv_rom_map_elem_t spi_device_globals_table[] = {
    {HV_ROM_QSTR(HV_QSTR___name__), HV_ROM_QSTR(HV_QSTR_spi_device)},
    {HV_ROM_QSTR(HV_QSTR_SPIDevice), HV_ROM_PTR(&quenmark_bus_device_spidevice_type)},
};
HV_DEFINE_CONST_DICT(spi_device_globals, spi_device_globals_table);
}  // namespace

HV_DEFINE_BUILTIN_MODULE(hv_module_quenmark_bus_device_i2c_device, i2c_device_globals);
HV_REGISTER_MODULE(quenmark_bus_device.i2c_device, hv_module_quenmark_bus_device_i2c_device);
HV_DEFINE_BUILTIN_MODULE(hv_module_quenmark_bus_device_spi_device, spi_device_globals);
HV_REGISTER_MODULE(quenmark_bus_device.spi_device, hv_module_quenmark_bus_device_spi_device);

namespace {
const hv_rom_map_elem_t quenmark_bus_device_globals_table[] = {
    {HV_ROM_QSTR(HV_QSTR___name__), HV_ROM_QSTR(HV_QSTR_quenmark_bus_device)},
    {HV_ROM_QSTR(HV_QSTR_i2c_device), HV_ROM_PTR(&hv_module_quenmark_bus_device_i2c_device)},
    {HV_ROM_QSTR(HV_QSTR_spi_device), HV_ROM_PTR(&hv_module_quenmark_bus_device_spi_device)},
};
HV_DEFINE_CONST_DICT(quenmark_bus_device_globals, quenmark_bus_device_globals_table);
}  // namespace

HV_DEFINE_BUILTIN_MODULE(hv_module_quenmark_bus_device, quenmark_bus_device_globals);
HV_REGISTER_MODULE(quenmark_bus_device, hv_module_quenmark_bus_device);
