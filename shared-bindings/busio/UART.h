// busio.UART: the Python type of the board's UART objects (board.UART()), which serve the port layer only.
#pragma once

#include "common-hal/busio/UART.h"

extern const hv_obj_type_t busio_uart_type;
