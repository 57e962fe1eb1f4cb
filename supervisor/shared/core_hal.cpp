// The runtime's implementation of the core's outward interface (py/hal.h).
#include "py/hal.h"
#include "py/hal_identity.h"

#include "board_identity.h"
#include "common-hal/microcontroller/interrupts.h"
#include "extmod/vfs.h"
#include "py/runtime.h"
#include "py/stream.h"
#include "shared-bindings/_bleio/__init__.h"
#include "shared-module/displayio/__init__.h"
#include "shared-module/os/__init__.h"
#include "shared/readline/readline.h"
#include "shared/runtime/interrupt_char.h"
#include "supervisor/background_callback.h"
#include "supervisor/port.h"
#include "supervisor/safe_mode.h"
#include "supervisor/serial.h"
#include "supervisor/shared/boot_output.h"
#include "supervisor/shared/status_leds.h"
#include "supervisor/shared/tick.h"

// ---- Console ----

// Standard output: the console, and while boot.py runs also the capture for boot_out.txt.
void hv_hal_stdout_tx_strn(const char *str, size_t len) {
    toggle_tx_led();
    boot_output_capture(str, len);
    serial_write_substring(str, len);
}

int hv_hal_stdin_rx_chr(void) {
    for (;;) {
        background_callback_run_all();
        hv_handle_pending(true);
        if (hv_stdin_source->bytes_available() > 0) {
            return (unsigned char)hv_stdin_source->read();  // this board has no receive light to toggle
        }
        // Nothing yet: sleep until a byte or background work wakes the main thread. No timer is needed: a
        // wake-up that comes between the check above and the sleep ends the sleep at once.
        port_idle_until_interrupt();
    }
}

uintptr_t hv_hal_stdio_poll(uintptr_t poll_flags) {
    return (poll_flags & HV_STREAM_POLL_RD) && serial_bytes_available() > 0 ? HV_STREAM_POLL_RD : 0;
}

int hv_hal_readline(vstr_t *line, const char *prompt) { return readline(line, prompt); }

// ---- Time ----

uint64_t hv_hal_ticks_ms(void) { return supervisor_ticks_ms64(); }

void hv_hal_delay_ms(uint32_t ms) { supervisor_delay_ms(ms); }

// ---- Check points and interrupts ----

void hv_hal_run_background(void) { background_callback_run_all(); }

bool hv_hal_is_interrupted(void) { return HV_STATE_THREAD(hv_pending_exception) != HV_OBJ_NULL; }

void hv_hal_critical_enter(void) { common_hal_mcu_disable_interrupts(); }

void hv_hal_critical_exit(void) { common_hal_mcu_enable_interrupts(); }

// ---- Fatal failures ----

void hv_hal_fatal_restart(hv_hal_fatal_t reason) {
    reset_into_safe_mode(
        reason == hv_hal_fatal_t::GC_ALLOC_OUTSIDE_VM ? SAFE_MODE_GC_ALLOC_OUTSIDE_VM : SAFE_MODE_NLR_JUMP_FAIL);
}

// ---- Memory ----

void *hv_hal_heap_area_alloc(size_t size) { return port_malloc(size, false); }

void hv_hal_heap_area_free(void *block) { port_free(block); }

size_t hv_hal_heap_area_largest_free(void) { return port_heap_get_largest_free_size(); }

void hv_hal_gc_collect_roots(void) {
    background_callback_gc_collect();
    port_gc_collect();
    common_hal_bleio_gc_collect();
    displayio_gc_collect();
}

// ---- Entropy ----

bool hv_hal_entropy(uint8_t *buf, size_t len) { return common_hal_os_urandom(buf, len); }

// ---- Identity ----

HV_HAL_DEFINE_IDENTITY(ONDREL_FIRMWARE_VERSION, ONDREL_FIRMWARE_VERSION_NUMBERS, ONDREL_MACHINE);

// ---- Files ----

hv_import_stat_t hv_hal_import_stat(const char *path) { return (hv_import_stat_t)hv_vfs_import_stat(path); }

hv_obj_t hv_hal_open(size_t n_args, const hv_obj_t *args, hv_map_t *kw_args) {
    return hv_vfs_open(n_args, args, kw_args);
}

void hv_hal_reader_new_file(hv_reader_t *reader, qstr filename) { hv_vfs_reader_new_file(reader, filename); }
