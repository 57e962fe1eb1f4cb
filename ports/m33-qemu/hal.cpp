// The core's outward interface (py/hal.h) on the emulated Cortex-M33: the console through semihosting,
// time from SysTick, heap areas from the board-sized arena, no files and no entropy source.
#include "py/hal.h"
#include "py/hal_identity.h"

#include <string.h>

#include "ports/m33-qemu/board.h"
#include "board_identity.h"
#include "lib/tlsf/tlsf.h"
#include "py/hv_errno.h"
#include "py/objfun.h"
#include "py/runtime.h"
#include "ports/m33-qemu/semihosting.h"

namespace {

alignas(8) uint8_t arena[board_arena_bytes];
tlsf_t arena_heap = nullptr;

uint32_t critical_nesting = 0;
uint32_t critical_saved_primask = 0;

}  // namespace

void hal_init_arena(void) { arena_heap = tlsf_create_with_pool(arena, sizeof arena, sizeof arena); }

// ---- Console ----

void hv_hal_stdout_tx_strn(const char *str, size_t len) { semihosting_write(semihosting_stdout, str, len); }

int hv_hal_stdin_rx_chr(void) {
    uint8_t c;
    long got = semihosting_read(semihosting_stdin, &c, 1);
    hv_handle_pending(true);
    return got == 1 ? c : 4;  // the end of input reads as CTRL-D, as the console's
}

// The host's standard input cannot be polled through semihosting: it never shows as ready.
uintptr_t hv_hal_stdio_poll(uintptr_t) { return 0; }

int hv_hal_readline(vstr_t *line, const char *prompt) {
    hv_hal_stdout_tx_strn(prompt, strlen(prompt));
    for (;;) {
        uint8_t c;
        if (semihosting_read(semihosting_stdin, &c, 1) != 1) {
            return line->len == 0 ? 4 : 0;
        }
        if (c == '\n') {
            return 0;
        }
        vstr_add_byte(line, c);
    }
}

// ---- Time ----

uint64_t hv_hal_ticks_ms(void) { return board_ticks_ms(); }

void hv_hal_delay_ms(uint32_t ms) {
    uint64_t end = board_ticks_ms() + ms;
    while (board_ticks_ms() < end) {
        hv_handle_pending(true);
        board_wait_for_interrupt();
    }
}

// ---- Check points and interrupts ----

// No background work exists on this port: the flag is never set.
volatile uint8_t hv_hal_background_pending = 0;
void hv_hal_run_background(void) {}

bool hv_hal_is_interrupted(void) { return HV_STATE_THREAD(hv_pending_exception) != HV_OBJ_NULL; }

void hv_hal_critical_enter(void) {
    uint32_t primask;
    __asm__ volatile("mrs %0, primask\n\tcpsid i" : "=r"(primask)::"memory");
    if (critical_nesting++ == 0) critical_saved_primask = primask;
}

void hv_hal_critical_exit(void) {
    if (--critical_nesting == 0) {
        __asm__ volatile("msr primask, %0" ::"r"(critical_saved_primask) : "memory");
    }
}

// ---- Fatal failures ----

void hv_hal_fatal_restart(hv_hal_fatal_t reason) {
    const char *text = reason == hv_hal_fatal_t::GC_ALLOC_OUTSIDE_VM ? "\nfatal: heap allocation outside the VM\n"
                                                                     : "\nfatal: exception with no handler\n";
    semihosting_write(semihosting_stderr, text, strlen(text));
    semihosting_exit(2);
}

// ---- Memory ----

void *hv_hal_heap_area_alloc(size_t size) { return tlsf_malloc(arena_heap, size); }

void hv_hal_heap_area_free(void *block) {
    if (block != nullptr) tlsf_free(arena_heap, block);
}

size_t hv_hal_heap_area_largest_free(void) { return tlsf_pool_largest_fit(arena_heap, tlsf_get_pool(arena_heap)); }

void hv_hal_gc_collect_roots(void) {}

// ---- Entropy ----

// The emulated machine has no random number generator.
bool hv_hal_entropy(uint8_t *, size_t) { return false; }

// ---- Identity ----

HV_HAL_DEFINE_IDENTITY(ONDREL_FIRMWARE_VERSION, ONDREL_FIRMWARE_VERSION_NUMBERS, "MPS2 AN505 (QEMU) with Cortex-M33");

// ---- Files: none (the board's drive is not emulated) ----

hv_import_stat_t hv_hal_import_stat(const char *) { return HV_IMPORT_STAT_NO_EXIST; }

hv_obj_t hv_hal_open(size_t, const hv_obj_t *, hv_map_t *) { hv_raise_OSError(HV_ENODEV); }

void hv_hal_reader_new_file(hv_reader_t *, qstr) { hv_raise_OSError(HV_ENOENT); }
