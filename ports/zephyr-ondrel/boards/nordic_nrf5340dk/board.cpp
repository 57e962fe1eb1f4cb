// The nRF5340 DK's board table: its names for the chip's pins, in the order printing a pin searches them,
// and the functions handing out the device tree's buses. Each bus function keeps one statically allocated
// object, constructed on the first call and the same for the whole power cycle: it lives outside the
// collected heap, so runs come and go without resetting it.
#include "py/objfun.h"
#include "rtos/board.h"
#include "shared-bindings/audiobusio/I2SOut.h"
#include "shared-bindings/board/__init__.h"
#include "shared-bindings/busio/I2C.h"
#include "shared-bindings/busio/SPI.h"
#include "shared-bindings/busio/UART.h"
#include "shared-bindings/microcontroller/Pin.h"

namespace {
// Publishes the board's pins and buses as the dictionary of the board module. A pin entry points
// straight at a pin object, while a bus entry points at a function without arguments, so a bus is
// set up when a program first asks for it. Each bus function tests its singleton for none, fills
// in the static record beside it on the first call, and hands back the stored reference from then
// on. The UART also needs the receive buffer sized here, which has to stay in place as long as the
// UART object does.
constexpr uint16_t uart_receive_queue_bytes = 128;

busio_i2c_obj_t i2c_obj;
hv_obj_t i2c_singleton = hv_const_none;
busio_spi_obj_t spi_obj;
// None marks a bus that is not constructed yet. The test is made on this reference, not on the
// record.
hv_obj_t spi_singleton = hv_const_none;
busio_uart_obj_t uart_obj;
uint8_t uart_receive_queue[uart_receive_queue_bytes];
hv_obj_t uart_singleton = hv_const_none;
audiobusio_i2sout_obj_t i2s_obj;
hv_obj_t i2s_singleton = hv_const_none;

hv_obj_t board_i2c() {
    if (i2c_singleton == hv_const_none) {
        i2c_obj.base.type = &busio_i2c_type;
        common_hal_busio_i2c_construct_from_device(&i2c_obj, &board_i2c1);
        // The reference is stored last: if the construct call raises, the singleton is still none
        // and the next call starts over instead of returning a half-built object.
        i2c_singleton = HV_OBJ_FROM_PTR(&i2c_obj);
    }
    return i2c_singleton;
}
HV_DEFINE_CONST_FUN_OBJ_0(board_i2c_obj, board_i2c);

hv_obj_t board_spi() {
    if (spi_singleton == hv_const_none) {
        spi_obj.base.type = &busio_spi_type;
        // The type is already set and the singleton is still none here, the same order as in
        // board_i2c.
        common_hal_busio_spi_construct_from_device(&spi_obj, &board_spi4);
        spi_singleton = HV_OBJ_FROM_PTR(&spi_obj);
    }
    return spi_singleton;
}
HV_DEFINE_CONST_FUN_OBJ_0(board_spi_obj, board_spi);

hv_obj_t board_uart() {
    if (uart_singleton == hv_const_none) {
        uart_obj.base.type = &busio_uart_type;
        // The queue's length and its array come from the same constant, so changing the constant
        // keeps the two in step.
        common_hal_busio_uart_construct_from_device(
            &uart_obj, &board_uart0, uart_receive_queue_bytes, uart_receive_queue);
        uart_singleton = HV_OBJ_FROM_PTR(&uart_obj);
    }
    return uart_singleton;
}
HV_DEFINE_CONST_FUN_OBJ_0(board_uart_obj, board_uart);

hv_obj_t board_i2s() {
    if (i2s_singleton == hv_const_none) {
        i2s_obj.base.type = &audiobusio_i2sout_type;
        common_hal_audiobusio_i2sout_construct_from_device(&i2s_obj, &board_i2s0);
        i2s_singleton = HV_OBJ_FROM_PTR(&i2s_obj);
    }
    return i2s_singleton;
}
// Three names in the table lead to this function object. Whichever is called first constructs the
// output, and the others then return the same one.
HV_DEFINE_CONST_FUN_OBJ_0(board_i2s_obj, board_i2s);

// The rows follow the chip's port and pin number, so D14 stands between D1 and D2. Where a pin has
// several names, the earliest row wins when it is printed: pin_P0_28 shows as GREEN_LED_0, not
// LED. Moving rows therefore changes what programs see.
const hv_rom_map_elem_t board_module_globals_table[] = {
    {HV_ROM_QSTR(HV_QSTR___name__), HV_ROM_QSTR(HV_QSTR_board)},
    {HV_ROM_QSTR(HV_QSTR_board_id), HV_ROM_QSTR(HV_QSTR_nordic_nrf5340dk)},
    {HV_ROM_QSTR(HV_QSTR_A0), HV_ROM_PTR(&pin_P0_04)},
    {HV_ROM_QSTR(HV_QSTR_A1), HV_ROM_PTR(&pin_P0_05)},
    {HV_ROM_QSTR(HV_QSTR_A2), HV_ROM_PTR(&pin_P0_06)},
    {HV_ROM_QSTR(HV_QSTR_A3), HV_ROM_PTR(&pin_P0_07)},
    {HV_ROM_QSTR(HV_QSTR_PUSH_BUTTON_3), HV_ROM_PTR(&pin_P0_08)},
    {HV_ROM_QSTR(HV_QSTR_PUSH_BUTTON_4), HV_ROM_PTR(&pin_P0_09)},
    {HV_ROM_QSTR(HV_QSTR_PUSH_BUTTON_1), HV_ROM_PTR(&pin_P0_23)},
    {HV_ROM_QSTR(HV_QSTR_PUSH_BUTTON_2), HV_ROM_PTR(&pin_P0_24)},
    {HV_ROM_QSTR(HV_QSTR_A4), HV_ROM_PTR(&pin_P0_25)},
    {HV_ROM_QSTR(HV_QSTR_A5), HV_ROM_PTR(&pin_P0_26)},
    {HV_ROM_QSTR(HV_QSTR_GREEN_LED_0), HV_ROM_PTR(&pin_P0_28)},
    {HV_ROM_QSTR(HV_QSTR_LED), HV_ROM_PTR(&pin_P0_28)},
    {HV_ROM_QSTR(HV_QSTR_LED0), HV_ROM_PTR(&pin_P0_28)},
    {HV_ROM_QSTR(HV_QSTR_MCUBOOT_LED0), HV_ROM_PTR(&pin_P0_28)},
    {HV_ROM_QSTR(HV_QSTR_GREEN_LED_1), HV_ROM_PTR(&pin_P0_29)},
    {HV_ROM_QSTR(HV_QSTR_LED1), HV_ROM_PTR(&pin_P0_29)},
    {HV_ROM_QSTR(HV_QSTR_GREEN_LED_2), HV_ROM_PTR(&pin_P0_30)},
    {HV_ROM_QSTR(HV_QSTR_LED2), HV_ROM_PTR(&pin_P0_30)},
    {HV_ROM_QSTR(HV_QSTR_GREEN_LED_3), HV_ROM_PTR(&pin_P0_31)},
    {HV_ROM_QSTR(HV_QSTR_LED3), HV_ROM_PTR(&pin_P0_31)},
    {HV_ROM_QSTR(HV_QSTR_D0), HV_ROM_PTR(&pin_P1_00)},
    {HV_ROM_QSTR(HV_QSTR_D1), HV_ROM_PTR(&pin_P1_01)},
    {HV_ROM_QSTR(HV_QSTR_D14), HV_ROM_PTR(&pin_P1_02)},
    {HV_ROM_QSTR(HV_QSTR_D15), HV_ROM_PTR(&pin_P1_03)},
    {HV_ROM_QSTR(HV_QSTR_D2), HV_ROM_PTR(&pin_P1_04)},
    {HV_ROM_QSTR(HV_QSTR_D3), HV_ROM_PTR(&pin_P1_05)},
    {HV_ROM_QSTR(HV_QSTR_D4), HV_ROM_PTR(&pin_P1_06)},
    {HV_ROM_QSTR(HV_QSTR_D5), HV_ROM_PTR(&pin_P1_07)},
    {HV_ROM_QSTR(HV_QSTR_D6), HV_ROM_PTR(&pin_P1_08)},
    {HV_ROM_QSTR(HV_QSTR_D7), HV_ROM_PTR(&pin_P1_09)},
    {HV_ROM_QSTR(HV_QSTR_D8), HV_ROM_PTR(&pin_P1_10)},
    {HV_ROM_QSTR(HV_QSTR_D9), HV_ROM_PTR(&pin_P1_11)},
    {HV_ROM_QSTR(HV_QSTR_D10), HV_ROM_PTR(&pin_P1_12)},
    {HV_ROM_QSTR(HV_QSTR_D11), HV_ROM_PTR(&pin_P1_13)},
    {HV_ROM_QSTR(HV_QSTR_D12), HV_ROM_PTR(&pin_P1_14)},
    {HV_ROM_QSTR(HV_QSTR_D13), HV_ROM_PTR(&pin_P1_15)},
    {HV_ROM_QSTR(HV_QSTR_SPI4), HV_ROM_PTR(&board_spi_obj)},
    {HV_ROM_QSTR(HV_QSTR_ARDUINO_SPI), HV_ROM_PTR(&board_spi_obj)},
    {HV_ROM_QSTR(HV_QSTR_SPI), HV_ROM_PTR(&board_spi_obj)},
    {HV_ROM_QSTR(HV_QSTR_UART0), HV_ROM_PTR(&board_uart_obj)},
    {HV_ROM_QSTR(HV_QSTR_UART), HV_ROM_PTR(&board_uart_obj)},
    {HV_ROM_QSTR(HV_QSTR_I2S0), HV_ROM_PTR(&board_i2s_obj)},
    {HV_ROM_QSTR(HV_QSTR_I2S_RXTX), HV_ROM_PTR(&board_i2s_obj)},
    {HV_ROM_QSTR(HV_QSTR_I2SOUT), HV_ROM_PTR(&board_i2s_obj)},
    {HV_ROM_QSTR(HV_QSTR_I2C1), HV_ROM_PTR(&board_i2c_obj)},
    {HV_ROM_QSTR(HV_QSTR_ARDUINO_I2C), HV_ROM_PTR(&board_i2c_obj)},
    {HV_ROM_QSTR(HV_QSTR_I2C), HV_ROM_PTR(&board_i2c_obj)},
};
}  // namespace

// The dictionary is constant like its table, so a name is added as a row above, not at run time.
HV_DEFINE_CONST_DICT(board_module_globals, board_module_globals_table);
