// A USB serial channel of this port: a UART object on the channel's CDC-ACM device.
#pragma once

#include "common-hal/busio/UART.h"

typedef busio_uart_obj_t usb_cdc_serial_obj_t;
