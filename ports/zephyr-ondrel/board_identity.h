// The board's identity and the firmware's version: the texts that the boot and REPL banners, the status
// line, sys.version, the USB device and the os module show. Plain string literals with no RTOS include, so
// that every layer may use them and join them with its own literals.
#pragma once

#define ONDREL_FIRMWARE_VERSION "0.1.0"
// The same as three numbers, for sys.implementation.version.
#define ONDREL_FIRMWARE_VERSION_NUMBERS 0, 1, 0

// The board's identifier in the boot banner.
#define ONDREL_BOARD_ID "nordic_nrf5340dk"
#define ONDREL_BOARD_NAME "nRF5340 DK"
#define ONDREL_MCU_NAME "nrf5340"
// The board with its microcontroller: the end of the version line, sys.implementation._machine and
// os.uname()'s machine.
#define ONDREL_MACHINE ONDREL_BOARD_NAME " with " ONDREL_MCU_NAME

// The USB device's maker and product strings.
#define ONDREL_USB_MANUFACTURER "Nordic Semiconductor"
#define ONDREL_USB_PRODUCT ONDREL_BOARD_NAME
