// Running source text, and the two REPLs on the console: the friendly REPL for people and the raw REPL
// (with its flow-controlled raw-paste variant) for programs on the host.
#pragma once

#include <stdint.h>

#include "py/obj.h"
#include "py/reader.h"

// How one execution ended, filled by parse_compile_execute when a record is given.
typedef struct pyexec_result_t {
    int32_t return_code;
    hv_obj_t exception;           // the uncaught exception, or null
    int32_t exception_line;       // first traceback entry's line; -1 without traceback, 0 when nothing raised
    char exception_filename[33];  // that entry's file name, at most 32 characters, NUL-terminated
} pyexec_result_t;

// Result codes of parse_compile_execute, also the REPLs' exit codes. Test forced exit or reload with
// `code & (RESULT_FORCED_EXIT | RESULT_RELOAD)`.
enum : int {
    RESULT_FORCED_EXIT = 0x100,  // SystemExit, OR-ed with the exit value
    RESULT_EXCEPTION = 0x200,
    RESULT_KEYBOARD_INTERRUPT = 0x82,
    RESULT_RELOAD = 0x800,
};

// Execution flags.
enum : unsigned {
    EXEC_ECHO_EOF = 0x01,         // write 0x04 after the code's output and again at the very end
    EXEC_IS_REPL = 0x04,          // compile in REPL mode (expression values are printed)
    EXEC_SOURCE_VSTR = 0x10,      // source is a vstr_t ("<stdin>")
    EXEC_SOURCE_FILENAME = 0x20,  // source is a NUL-terminated file name
    EXEC_SOURCE_READER = 0x40,    // source is an hv_reader_t ("<stdin>")
    EXEC_NO_INTERRUPT = 0x80,     // do not arm CTRL-C while the code runs
};

// Compiles and runs one source (input kind HV_PARSE_*); `result` may be null. Comes with the virtual
// machine.
int parse_compile_execute(const void *source, int input_kind, unsigned exec_flags, pyexec_result_t *result);
// The execution routine the REPLs run their input with: parse_compile_execute, unless a test puts its own.
typedef int (*pyexec_execute_fun_t)(const void *source, int input_kind, unsigned exec_flags, pyexec_result_t *result);
extern pyexec_execute_fun_t pyexec_execute;

// The REPL mode; it persists across soft reboots.
typedef enum : uint8_t {
    PYEXEC_MODE_FRIENDLY_REPL = 0,
    PYEXEC_MODE_RAW_REPL = 1,
} pyexec_mode_kind_t;
extern pyexec_mode_kind_t pyexec_mode_kind;

// One REPL session. Answers 0 after switching modes (the cycle enters the REPL again), RESULT_FORCED_EXIT
// for a soft reboot, or the code of an executed input that has the forced-exit or reload flag.
int pyexec_friendly_repl(void);
int pyexec_raw_repl(void);

// Raw paste: the console as a byte source, with flow control. The host may send `window_max` bytes; each
// time that many have been read, 0x01 tells it to send another window. CTRL-D ends the input (answered
// with 0x04), CTRL-C ends it and raises KeyboardInterrupt.
typedef struct hv_reader_stdin_t {
    bool eof;
    uint16_t window_max;
    uint16_t window_remain;
} hv_reader_stdin_t;
inline constexpr uint16_t PYEXEC_RAW_PASTE_WINDOW = 128;
void hv_reader_new_stdin(hv_reader_t *reader, hv_reader_stdin_t *stdin_reader, uint16_t window);

// The firmware's version line: "Quenmark Ondrel <version> on <build date>; nRF5340 DK with nrf5340".
void pyexec_print_version_line(const hv_print_t *print);
