// The port layer: the board-specific operations beneath the supervisor.
// Memory from the port allocator outlives Python runs (heap areas, the Python stack, flash caches).
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "supervisor/safe_mode.h"

// Starts the port: main thread priority, the tick timer. Answers SAFE_MODE_NONE on this board.
safe_mode_t port_init(void);

// Prepares the port allocator. Called once per power-up before anything is allocated.
void port_heap_init(void);

// Port allocator. `dma_capable` is accepted and not used on this board. Answers null when exhausted.
void *port_malloc(size_t size, bool dma_capable);
void port_free(void *ptr);                                     // null is ignored
void *port_realloc(void *ptr, size_t size, bool dma_capable);  // null ptr behaves as port_malloc
size_t port_heap_get_largest_free_size(void);

// Bounds of the current (main) thread's stack: its lowest address and its usable top.
uint32_t *port_stack_get_limit(void);
uint32_t *port_stack_get_top(void);


// Warm reboot; does not return.
[[noreturn]] void reset_cpu(void);
// Idles the processor for ever: only an external reset leaves it.
[[noreturn]] void port_idle_forever(void);
// The word kept across a processor reset. This board keeps none: writes are dropped and reads give 0.
uint32_t port_get_saved_word(void);
void port_set_saved_word(uint32_t word);
// Whether the board's boot button is held; this board has none, so never.
bool port_boot_button_pressed(void);
// Fills `id` with the first `len` bytes of the processor's unique id; bytes the id does not cover are 0.
void port_get_device_id(uint8_t *id, size_t len);
// Writes a line of diagnostics to the RTOS log (the board's diagnostic UART, never the Python console).
void port_log_printf(const char *fmt, ...) __attribute__((format(printf, 1, 2)));
// After every run: resets the I2S audio output; nothing else on this board.
void reset_port(void);
// Marks as roots what the port holds of the collected heap outside it (the I2S output's source and blocks).
void port_gc_collect(void);
// Prints nothing on this board.
void port_boot_info(void);

// Tick and sleep.
uint64_t port_get_raw_ticks(uint8_t *subticks);
void port_enable_tick(void);
void port_disable_tick(void);
void port_interrupt_after_ticks(uint32_t ticks);
void port_idle_until_interrupt(void);
void port_wake_main_task(void);

// Hooks around the background work; they do nothing on this board.
void port_background_task(void);
void port_start_background_tick(void);
void port_background_tick(void);
void port_finish_background_tick(void);

// Hooks through which a host harness that runs the board's code once (`ondrel run`) takes part in the
// main cycle (see ports/zephyr-ondrel/supervisor/sim_hooks.h). Asked before each code run: true when a
// harness runs this board once; the harness may wait here until its end of the console is attached.
bool port_host_run_once(void);
// How that code run ended: the execution routine's result code. The harness powers the board off here.
void port_host_program_done(int return_code);
