// The emulated board: QEMU's mps2-an505 (a Cortex-M33) standing in for the nRF5340 DK's application core,
// with the DK's sizes where they matter to programs: the heap arena and the main thread's stack.
#pragma once

#include <stddef.h>
#include <stdint.h>

// The RAM that the board gives the heap beneath the interpreter (the port allocator's arena).
inline constexpr size_t board_arena_bytes = 350568;
// The main thread's stack, as on the DK.
inline constexpr size_t board_stack_bytes = 32 * 1024;
// The processor clock that drives SysTick on this machine, and the tick rate.
inline constexpr uint32_t board_cpu_hz = 20000000;
inline constexpr uint32_t board_ticks_per_second = 1000;

// The program's stack (the process stack) and the exceptions' stack (the main stack), from the linker
// script; each grows down from its top to its bottom. The handler stack lies just below the program's.
extern "C" uint8_t _stack_bottom[], _stack_top[], _handler_stack_bottom[], _handler_stack_top[];

// Processor clock cycles since the clock started (SysTick periods and the current count).
uint64_t board_cycles(void);
// Milliseconds since the clock started.
uint64_t board_ticks_ms(void);
// Starts SysTick and enables the fault exceptions.
void board_init(void);
// Sleeps until the next interrupt.
void board_wait_for_interrupt(void);
