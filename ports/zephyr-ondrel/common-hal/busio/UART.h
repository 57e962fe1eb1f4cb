// The UART port layer: a UART device with interrupt-driven receive into a byte queue and blocking
// output. Used by the USB serial channels (usb_cdc); the `busio.UART` class has no Python members.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "py/obj.h"

struct device;  // the RTOS device record (seen by the port only)

// Room for the RTOS message queue of received bytes, which only the port sees as one (UART.cpp checks that
// it fits), so that the layers above need no RTOS header to hold the record.
inline constexpr size_t BUSIO_UART_QUEUE_BYTES = 32;

typedef struct {
    hv_obj_base_t base;
    const struct device *uart_device;
    alignas(8) uint8_t msgq[BUSIO_UART_QUEUE_BYTES];  // received bytes (1-byte messages); filled in
                                                      // interrupt context
    int64_t timeout_ticks;                            // per-byte read wait in kernel ticks, -1 forever
    int64_t write_timeout_ticks;                      // kept, not used: writes block until sent
    volatile bool rx_paused;  // the queue filled up: receive interrupts are off and further bytes wait in
                              // the device until a read or a purge makes room
} busio_uart_obj_t;

// Received bytes that find the queue full are left in the device, not dropped: reception pauses and resumes
// as soon as a read or a purge makes room.

// Binds `self` to `uart_device` with a receive queue of `receiver_buffer_size` bytes in `receiver_buffer`
// (which must outlive the object). Both timeouts wait forever.
void common_hal_busio_uart_construct_from_device(
    busio_uart_obj_t *self, const struct device *uart_device, uint16_t receiver_buffer_size, uint8_t *receiver_buffer);
// Reads up to `len` bytes, each waiting up to the timeout; answers the count read.
size_t common_hal_busio_uart_read(busio_uart_obj_t *self, uint8_t *data, size_t len, int *errcode);
// Sends all `len` bytes (blocking) and answers `len`.
size_t common_hal_busio_uart_write(busio_uart_obj_t *self, const uint8_t *data, size_t len, int *errcode);
uint32_t common_hal_busio_uart_rx_characters_available(busio_uart_obj_t *self);
void common_hal_busio_uart_clear_rx_buffer(busio_uart_obj_t *self);
// For a just armed interrupt character: a copy of it already in the queue (received while none was armed,
// e.g. right behind the Enter that started the code) is acted on as on arrival: the queue is emptied and
// KeyboardInterrupt scheduled. Nothing happens when none is armed or none is queued.
void common_hal_busio_uart_handle_queued_interrupt_char(busio_uart_obj_t *self);
// Timeouts in seconds; negative means wait forever (setting stores it, reading answers -1).
hv_float_t common_hal_busio_uart_get_timeout(busio_uart_obj_t *self);
void common_hal_busio_uart_set_timeout(busio_uart_obj_t *self, hv_float_t timeout);
hv_float_t common_hal_busio_uart_get_write_timeout(busio_uart_obj_t *self);
void common_hal_busio_uart_set_write_timeout(busio_uart_obj_t *self, hv_float_t write_timeout);
// True when the device is not ready.
bool common_hal_busio_uart_deinited(busio_uart_obj_t *self);
