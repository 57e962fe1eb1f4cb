// Reset, the vector table, SysTick and the fault handlers.
#include <stdint.h>
#include <string.h>

#include "ports/m33-qemu/board.h"
#include "ports/m33-qemu/semihosting.h"

extern "C" {
extern uint32_t _data_start[], _data_end[], _data_load[], _bss_start[], _bss_end[];
extern void (*__init_array_start[])(void);
extern void (*__init_array_end[])(void);
void Reset_Handler(void);
void Fault_Handler(void);
void SysTick_Handler(void);
[[noreturn]] void reset_continue(void);
[[noreturn]] void fault_report(const uint32_t *frame, uint32_t exc_return);
}
int main(void);

namespace {

// System control registers of the Cortex-M33.
volatile uint32_t &reg(uintptr_t address) { return *(volatile uint32_t *)address; }
constexpr uintptr_t SYST_CSR = 0xE000E010, SYST_RVR = 0xE000E014, SYST_CVR = 0xE000E018;
constexpr uintptr_t ICSR = 0xE000ED04, CCR = 0xE000ED14, SHCSR = 0xE000ED24, CFSR = 0xE000ED28;
constexpr uintptr_t HFSR = 0xE000ED2C, MMFAR = 0xE000ED34, BFAR = 0xE000ED38;
constexpr uint32_t SYST_ENABLE = 1u << 0, SYST_TICKINT = 1u << 1, SYST_CPU_CLOCK = 1u << 2;
constexpr uint32_t SYSTICK_RELOAD = board_cpu_hz / board_ticks_per_second;
static_assert(board_cpu_hz % board_ticks_per_second == 0, "SysTick counts whole ticks");

volatile uint32_t tick_count_low = 0;
volatile uint32_t tick_count_high = 0;

void write_text(const char *s) {
    if (semihosting_stderr >= 0) semihosting_write(semihosting_stderr, s, strlen(s));
}

void write_hex(uint32_t v) {
    char text[11] = "0x";
    for (int i = 0; i < 8; i++) text[2 + i] = "0123456789abcdef"[(v >> (28 - 4 * i)) & 0xF];
    text[10] = '\0';
    write_text(text);
}

}  // namespace

// The first instructions: the FPU is enabled (full access for CP10 and CP11) before any compiled code,
// which may use its registers. The program runs on the process stack, bounded by its limit register, and
// exceptions on the main stack (the handler stack): an overflow of the program's stack then faults with room
// left to report it, instead of writing below the stack or locking up the processor.
__attribute__((naked)) void Reset_Handler(void) {
    __asm__ volatile(
        "ldr r0, =0xE000ED88\n\t"
        "ldr r1, [r0]\n\t"
        "orr r1, r1, #(0xF << 20)\n\t"
        "str r1, [r0]\n\t"
        "dsb\n\t"
        "isb\n\t"
        "ldr r0, =_handler_stack_bottom\n\t"
        "msr msplim, r0\n\t"
        "ldr r0, =_stack_bottom\n\t"
        "msr psplim, r0\n\t"
        "ldr r0, =_stack_top\n\t"
        "msr psp, r0\n\t"
        "movs r0, #2\n\t"  // CONTROL.SPSEL: thread mode uses the process stack
        "msr control, r0\n\t"
        "isb\n\t"
        "b reset_continue\n\t");
}

void reset_continue(void) {
    for (uint32_t *src = _data_load, *dst = _data_start; dst < _data_end;) *dst++ = *src++;
    for (uint32_t *dst = _bss_start; dst < _bss_end;) *dst++ = 0;
    for (void (**init)(void) = __init_array_start; init < __init_array_end; init++) (*init)();
    semihosting_exit(main());
}

void board_init(void) {
    // Usage, bus and memory-management faults report as themselves; integer division by zero faults.
    reg(SHCSR) |= (1u << 16) | (1u << 17) | (1u << 18);
    reg(CCR) |= 1u << 4;
    reg(SYST_RVR) = SYSTICK_RELOAD - 1;
    reg(SYST_CVR) = 0;
    reg(SYST_CSR) = SYST_ENABLE | SYST_TICKINT | SYST_CPU_CLOCK;
}

void SysTick_Handler(void) {
    uint32_t low = tick_count_low + 1;
    if (low == 0) tick_count_high = tick_count_high + 1;
    tick_count_low = low;
}

uint64_t board_cycles(void) {
    // A tick that the handler counts between the reads shows as a changed count: read again. A wrap that it
    // has not counted yet (interrupts are masked, or it is about to run) shows as a pending SysTick: it is
    // counted here, with the current value read after it.
    for (;;) {
        uint32_t high = tick_count_high;
        uint32_t low = tick_count_low;
        uint32_t current = reg(SYST_CVR);
        bool pending = (reg(ICSR) & (1u << 26)) != 0;
        if (low != tick_count_low || high != tick_count_high) continue;
        uint64_t ticks = (uint64_t)high << 32 | low;
        if (pending) {
            ticks++;
            current = reg(SYST_CVR);
        }
        return ticks * SYSTICK_RELOAD + (SYSTICK_RELOAD - 1 - current);
    }
}

uint64_t board_ticks_ms(void) { return board_cycles() / (board_cpu_hz / 1000); }

void board_wait_for_interrupt(void) { __asm__ volatile("wfi" ::: "memory"); }

// Every fault ends the run: it is a fault of the firmware, never of a Python program.
__attribute__((naked)) void Fault_Handler(void) {
    __asm__ volatile(
        "mrs r0, msp\n\t"
        "mov r1, lr\n\t"
        "b fault_report\n\t");
}

void fault_report(const uint32_t *frame, uint32_t exc_return) {
    uint32_t number = reg(ICSR) & 0x1FF;
    write_text("\nfault: exception ");
    write_hex(number);
    write_text(" CFSR ");
    write_hex(reg(CFSR));
    write_text(" HFSR ");
    write_hex(reg(HFSR));
    write_text(" MMFAR ");
    write_hex(reg(MMFAR));
    write_text(" BFAR ");
    write_hex(reg(BFAR));
    if (exc_return & (1u << 2)) {  // the frame is on the process stack: the program faulted, not a handler
        __asm__ volatile("mrs %0, psp" : "=r"(frame));
    }
    bool stack_overflow = (reg(CFSR) & (1u << 20)) != 0;  // UFSR.STKOF: no frame was stacked
    if (!stack_overflow && (uintptr_t)frame >= (uintptr_t)_handler_stack_bottom
        && (uintptr_t)frame + 32 <= (uintptr_t)_stack_top) {
        write_text(" pc ");
        write_hex(frame[6]);
        write_text(" lr ");
        write_hex(frame[5]);
    }
    write_text("\n");
    semihosting_exit(3);
}

// The vector table: the initial stack pointer, then the handlers. Interrupts of the board's peripherals
// are never enabled, so their entries stay empty.
__attribute__((section(".vectors"), used)) void (*const vector_table[16])(void) = {
    (void (*)(void))_handler_stack_top,
    Reset_Handler,
    Fault_Handler,  // NMI
    Fault_Handler,  // HardFault
    Fault_Handler,  // MemManage
    Fault_Handler,  // BusFault
    Fault_Handler,  // UsageFault
    Fault_Handler,  // SecureFault
    nullptr,
    nullptr,
    nullptr,
    Fault_Handler,  // SVCall
    Fault_Handler,  // DebugMonitor
    nullptr,
    Fault_Handler,  // PendSV
    SysTick_Handler,
};
