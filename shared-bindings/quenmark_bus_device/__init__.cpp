// The quenmark_bus_device module and its submodules i2c_device (I2CDevice) and spi_device (SPIDevice).
#include "py/objdict.h"
#include "py/objfun.h"
#include "py/objmodule.h"
#include "py/objstr.h"
#include "shared-module/quenmark_bus_device/I2CDevice.h"
#include "shared-module/quenmark_bus_device/SPIDevice.h"

namespace {
// The submodules' full names are constant str objects: a dotted name is no identifier the interned-string
// generator takes from a source. The hash is stored with them (constant data is never written), computed
// as the interpreter computes a string's.
constexpr size_t text_hash(const char *text) {
    uint32_t h = 5381;
    for (size_t i = 0; text[i] != '\0'; i++) h = (h * 33) ^ (uint8_t)text[i];
    h &= 0xFF;
    return h == 0 ? 1 : h;
}
constexpr size_t text_length(const char *text) {
    size_t n = 0;
    while (text[n] != '\0') n++;
    return n;
}
#define HV_CONST_STR(var, text) \
    const hv_obj_str_t var = {{&hv_type_str}, text_hash(text), text_length(text), (const uint8_t *)(text)}
HV_CONST_STR(i2c_device_name, "quenmark_bus_device.i2c_device");
HV_CONST_STR(spi_device_name, "quenmark_bus_device.spi_device");
#undef HV_CONST_STR

const hv_rom_map_elem_t i2c_device_globals_table[] = {
    {HV_ROM_QSTR(HV_QSTR___name__), HV_ROM_PTR(&i2c_device_name)},
    {HV_ROM_QSTR(HV_QSTR_I2CDevice), HV_ROM_PTR(&quenmark_bus_device_i2cdevice_type)},
};
HV_DEFINE_CONST_DICT(i2c_device_globals, i2c_device_globals_table);

const hv_rom_map_elem_t spi_device_globals_table[] = {
    {HV_ROM_QSTR(HV_QSTR___name__), HV_ROM_PTR(&spi_device_name)},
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
