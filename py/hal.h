// The core's outward interface: everything the interpreter needs from the system around it, and nothing
// else. The core (py/ and the message expansion) calls no function outside itself but these. The runtime
// implements them for the board in one file (supervisor/shared/core_hal.cpp); a small host implementation
// (tools/host_hal/) serves the host compiler, the compiler's fuzz target and the core's unit tests.
//
// Every function here may be called only from the main thread, unless it says otherwise.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "py/hvprint.h"
#include "py/map.h"
#include "py/obj.h"
#include "py/objtuple.h"
#include "py/reader.h"

// ---- Console ----

// Writes `len` raw bytes to standard output (no newline conversion).
void hv_hal_stdout_tx_strn(const char *str, size_t len);
// Waits for one console byte and answers it. Runs the check point while it waits and raises an exception
// that becomes pending meanwhile (KeyboardInterrupt, a reload).
int hv_hal_stdin_rx_chr(void);
// Standard input's readiness: answers the subset of the stream poll flags (HV_STREAM_POLL_RD) that hold.
uintptr_t hv_hal_stdio_poll(uintptr_t poll_flags);
// Reads one line from the console into `line` (appending) with the console's line editor, after showing
// `prompt`. Answers 0 for a finished line, or the control code that ended it (3 CTRL-C, 4 CTRL-D).
int hv_hal_readline(vstr_t *line, const char *prompt);

// ---- Time ----

// Milliseconds since power-up (the supervisor's 1024 Hz tick scaled to milliseconds).
uint64_t hv_hal_ticks_ms(void);
// Waits `ms` milliseconds running the check point; raises a pending exception (so CTRL-C ends the wait).
void hv_hal_delay_ms(uint32_t ms);

// ---- Check points and interrupts ----

// Non-zero while background work waits to run. Set by whoever queues work (interrupt context and other
// threads too) and cleared by the system when it takes the queue to run it, so an idle check point costs
// this one load.
extern volatile uint8_t hv_hal_background_pending;
// Runs queued background work; the check point calls it when the flag above is set.
void hv_hal_run_background(void);
// The check point: runs queued background work. Called after every jump instruction, method call and
// function return, so it is inline and cheap when nothing is queued.
inline void hv_hal_check_point(void) {
    if (hv_hal_background_pending != 0) {
        hv_hal_run_background();
    }
}
// Whether a keyboard interrupt is pending (printing stops early when one is).
bool hv_hal_is_interrupted(void);
// A critical section against interrupt context (nests).
void hv_hal_critical_enter(void);
void hv_hal_critical_exit(void);

// ---- Fatal failures ----

enum class hv_hal_fatal_t : uint8_t {
    GC_ALLOC_OUTSIDE_VM,  // a heap allocation while no interpreter runs
    NLR_JUMP_FAIL,        // an exception raised with no handler to catch it
};
// Restarts the board in safe mode for `reason`; never returns.
[[noreturn]] void hv_hal_fatal_restart(hv_hal_fatal_t reason);

// ---- Memory ----

// Blocks of the allocator beneath the heap (heap areas that outlive nothing but the run). Null when full.
void *hv_hal_heap_area_alloc(size_t size);
void hv_hal_heap_area_free(void *block);
// The largest block hv_hal_heap_area_alloc could hand out now.
size_t hv_hal_heap_area_largest_free(void);
// Called during every full collection: marks (gc_collect_root) the heap pointers the system keeps outside
// the interpreter state (queued background work, displays, radios).
void hv_hal_gc_collect_roots(void);

// ---- Entropy ----

// Fills `buf` with `len` random bytes from the hardware's source; false when none is available.
bool hv_hal_entropy(uint8_t *buf, size_t len);

// ---- Identity ----

// The firmware version ("major.minor.micro"), and as sys.implementation.version: the three numbers and an
// empty release level, (major, minor, micro, '').
const char *hv_hal_firmware_version(void);
extern const hv_rom_tuple_t<4> hv_hal_implementation_version_obj;
// sys.version ("3.4.0; Ondrel <version> on <build date>") and sys.implementation._machine
// ("<board name> with <MCU name>") as read-only str objects.
extern const hv_obj_str_t hv_hal_sys_version_obj;
extern const hv_obj_str_t hv_hal_machine_obj;

// ---- Files ----

// Answers of hv_hal_import_stat.
enum hv_import_stat_t {
    HV_IMPORT_STAT_NO_EXIST = 0,
    HV_IMPORT_STAT_DIR = 1,
    HV_IMPORT_STAT_FILE = 2,
};
// What `path` names, for the import system.
hv_import_stat_t hv_hal_import_stat(const char *path);
// The built-in open(file, mode='r', ...): answers the file object; raises OSError.
hv_obj_t hv_hal_open(size_t n_args, const hv_obj_t *args, hv_map_t *kw_args);
// Opens `filename` for reading as a byte source for the lexer and the .hvb loader; raises OSError.
void hv_hal_reader_new_file(hv_reader_t *reader, qstr filename);
