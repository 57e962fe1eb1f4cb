// The firmware's main cycle: start-up (port, safe-mode window, drive, boot.py, USB and console), then for
// ever: a code run in a fresh interpreter, the wait with the status light and the prompt, the REPL, and
// "soft reboot".
#include <string.h>

#include <iterator>

#include "board_identity.h"
#include "common-hal/microcontroller/Pin.h"
#include "common-hal/microcontroller/Processor.h"
#include "extmod/vfs.h"
#include "py/hvprint.h"
#include "py/objstr.h"
#include "py/parse.h"
#include "py/runtime.h"
#include "shared-bindings/_bleio/__init__.h"
#include "shared/runtime/pyexec.h"
#include "supervisor/background_callback.h"
#include "supervisor/code_files.h"
#include "supervisor/filesystem.h"
#include "supervisor/next_code.h"
#include "supervisor/port.h"
#include "supervisor/reload.h"
#include "supervisor/safe_mode.h"
#include "supervisor/serial.h"
#include "supervisor/shared/boot_output.h"
#include "supervisor/shared/execution_status.h"
#include "supervisor/shared/hooks.h"
#include "supervisor/shared/interpreter.h"
#include "supervisor/shared/status_bar.h"
#include "supervisor/shared/status_leds.h"
#include "supervisor/shared/tick.h"
#include "supervisor/shared/wait_light.h"
#include "supervisor/usb.h"
#include "supervisor/workflow.h"

supervisor_next_code_info_t *next_code_configuration = nullptr;

namespace {

const char line_clear[] = "\x1b[2K\x1b[0G";

const char *const boot_py_filenames[] = {"boot.py", "boot.txt"};
const char *const repl_py_filenames[] = {"repl.py"};

// Status-light colours after a run.
constexpr uint32_t color_all_done = 0x003000;
constexpr uint32_t color_exception = 0x300000;
constexpr uint32_t color_safe_mode = 0x303000;
constexpr uint32_t color_repl = 0x303030;

// ---- Running a file ----

int pyexec_file(const char *filename, pyexec_result_t *result) {
    return parse_compile_execute(filename, HV_PARSE_FILE_INPUT, EXEC_SOURCE_FILENAME, result);
}

void clear_exec_result(void) {
    _exec_result.return_code = 0;
    _exec_result.exception = HV_OBJ_NULL;
    _exec_result.exception_line = 0;
}

// The first name of the list that is a regular file (directories do not count); null when none is.
const char *first_existing(const char *const *filenames, size_t count) {
    for (size_t i = 0; i < count; i++) {
        if (hv_vfs_import_stat(filenames[i]) == HV_IMPORT_STAT_FILE) return filenames[i];
    }
    return nullptr;
}

// Runs `name` (null: nothing) with its "<name> output:" line, marked as running for the status bar; the
// result goes to _exec_result. False when there was nothing to run.
bool run_file(const char *name) {
    clear_exec_result();
    if (name == nullptr) {
        _current_executing_filename = nullptr;
        return false;
    }
    _current_executing_filename = name;
    serial_write(line_clear);
    hv_print_str(&hv_plat_print, name);
    serial_write_compressed(HV_ERROR_TEXT(" output:\r\n"));
    supervisor_status_bar_update();
    pyexec_file(name, &_exec_result);
    _current_executing_filename = nullptr;
    supervisor_status_bar_update();
    return true;
}

// Runs the first regular file of the list that exists; false when there is none.
bool maybe_run_list(const char *const *filenames, size_t count) { return run_file(first_existing(filenames, count)); }

// ---- Boot run ----

// The banner at the top of boot_out.txt: the version line, the board's id and the processor's unique id.
void print_boot_banner(void) {
    pyexec_print_version_line(&hv_plat_print);
    hv_printf(&hv_plat_print, "\nBoard ID:%s\n", ONDREL_BOARD_ID);
    uint8_t uid[8];
    common_hal_mcu_processor_get_uid(uid);
    hv_printf(&hv_plat_print, "UID:");
    for (uint8_t b : uid) hv_printf(&hv_plat_print, "%02X", b);
    hv_printf(&hv_plat_print, "\n");
    port_boot_info();
}

void run_boot_py(safe_mode_t safe_mode) {
    if (safe_mode == SAFE_MODE_NO_HEAP) return;
    fs_user_mount_t *vfs = filesystem_ondrel();
    start_hv(safe_mode);
    usb_set_defaults();
    bool ok_to_run = filesystem_present() && safe_mode == SAFE_MODE_NONE && HV_STATE_VM(vfs_mount_table) != nullptr;
    if (ok_to_run) {
        supervisor_status_bar_suspend();
        vstr_t *captured = boot_output_start();
        filesystem_set_ignore_write_protection(vfs, true);
        print_boot_banner();
        maybe_run_list(boot_py_filenames, std::size(boot_py_filenames));
        boot_output_stop();
        supervisor_status_bar_resume();
        boot_output_write_file(vfs, captured);
        filesystem_set_ignore_write_protection(vfs, false);
    }
    cleanup_after_vm(_exec_result.exception);
    _exec_result.exception = HV_OBJ_NULL;
}

// ---- Code run ----

// The options of the pending next-code request (0 without one), which a run uses: it is no longer new.
uint8_t take_next_code_options(void) {
    if (next_code_configuration == nullptr) return 0;
    next_code_configuration->options &= (uint8_t)~SUPERVISOR_NEXT_CODE_OPT_NEWLY_SET;
    return next_code_configuration->options;
}

// The file a code run runs: the one a next-code request names (from its working directory) if it exists,
// else the first of the standard code files, else the first of the doubled-extension ones.
struct code_file {
    const char *name;        // null: none exists
    bool doubled_extension;  // from the doubled-extension list: warned about after the run
};

code_file choose_code_file(void) {
    const char *requested = next_code_configuration != nullptr ? next_code_configuration->filename : nullptr;
    if (requested != nullptr && requested[0] != '\0') {
        const char *dir = next_code_configuration->working_directory;
        if (dir != nullptr) common_hal_os_chdir(hv_obj_new_str(dir, strlen(dir)));
        if (first_existing(&requested, 1) != nullptr) return {requested, false};
        serial_write(requested);
        serial_write_compressed(HV_ERROR_TEXT(" not found.\r\n"));
    }
    const char *name = first_existing(supported_filenames, std::size(supported_filenames));
    if (name != nullptr) return {name, false};
    return {first_existing(double_extension_filenames, std::size(double_extension_filenames)), true};
}

// What follows a code run: the next-code request survives the run only if its options share a bit with
// `sticky_situation`; the wait (status light and prompt) and the REPL may be skipped.
struct run_outcome {
    uint8_t sticky_situation;
    bool skip_wait;
    bool skip_repl;
};

// When no code runs (safe mode, or a reload already pending): the wait, then the REPL.
constexpr run_outcome no_code_run = {SUPERVISOR_NEXT_CODE_OPT_NEWLY_SET, false, false};

// The result policy, from the run's result code and the options of its next-code request. Every situation
// contains NEWLY_SET, so a request made during the run survives it.
run_outcome apply_result_policy(int32_t return_code, uint8_t options) {
    run_outcome outcome;
    if (return_code & RESULT_RELOAD) {
        // A reload by the host waits for the host to finish; one asked for by the code reruns at once.
        bool at_once = supervisor_get_run_reason() != RUN_REASON_AUTO_RELOAD;
        outcome = {SUPERVISOR_NEXT_CODE_OPT_STICKY_ON_RELOAD | SUPERVISOR_NEXT_CODE_OPT_NEWLY_SET, at_once, at_once};
    } else if (return_code == 0) {
        bool again = (options & SUPERVISOR_NEXT_CODE_OPT_RELOAD_ON_SUCCESS) != 0;
        outcome = {SUPERVISOR_NEXT_CODE_OPT_STICKY_ON_SUCCESS | SUPERVISOR_NEXT_CODE_OPT_NEWLY_SET, again, again};
    } else {
        bool again = (options & SUPERVISOR_NEXT_CODE_OPT_RELOAD_ON_ERROR) != 0;
        outcome = {SUPERVISOR_NEXT_CODE_OPT_STICKY_ON_ERROR | SUPERVISOR_NEXT_CODE_OPT_NEWLY_SET, again, again};
    }
    if (return_code & RESULT_FORCED_EXIT) {
        // sys.exit goes straight to the REPL.
        outcome.skip_wait = true;
        outcome.skip_repl = false;
    }
    return outcome;
}

// Runs the user's code in a fresh interpreter and answers what follows.
run_outcome run_user_code(void) {
    // Asked before the interpreter takes its heap and stack, so that a harness measures the run's RAM whole.
    bool host = port_host_run_once();
    start_hv(SAFE_MODE_NONE);
    usb_setup_with_vm();
    if (host) {
        // The harness's board has no host writing its drive: the program may write it, as after a boot.py
        // that remounted it for Python.
        filesystem_set_internal_writable_by_usb(false);
    }
    uint8_t options = take_next_code_options();
    code_file file = choose_code_file();
    if (run_file(file.name) && file.doubled_extension) {
        serial_write_compressed(HV_ERROR_TEXT("WARNING: Your code filename has two extensions\r\n"));
    }
    if ((_exec_result.return_code & RESULT_RELOAD) && supervisor_get_run_reason() == RUN_REASON_AUTO_RELOAD) {
        serial_write_compressed(HV_ERROR_TEXT("\r\nCode stopped by auto-reload. Reloading soon.\r\n"));
    } else {
        serial_write_compressed(HV_ERROR_TEXT("\r\nCode done running.\r\n"));
    }
    cleanup_after_vm(_exec_result.exception);
    _exec_result.exception = HV_OBJ_NULL;
    if (host) port_host_program_done(_exec_result.return_code);
    return apply_result_policy(_exec_result.return_code, options);
}

// The prompt of the wait: auto-reload's state, why the board is in safe mode, and how to go on.
void print_wait_prompt(safe_mode_t safe_mode) {
    serial_write(line_clear);
    if (autoreload_is_enabled()) {
        serial_write_compressed(
            HV_ERROR_TEXT("Auto-reload is on. Simply save files over USB to run them or enter REPL to disable.\r\n"));
    } else {
        serial_write_compressed(HV_ERROR_TEXT("Auto-reload is off.\r\n"));
    }
    if (safe_mode != SAFE_MODE_NONE) {
        serial_write_compressed(HV_ERROR_TEXT("Running in safe mode! Not running saved code.\r\n"));
    }
    print_safe_mode_message(safe_mode);
    serial_write("\r\n");
    serial_write_compressed(HV_ERROR_TEXT("Press any key to enter the REPL. Use CTRL-D to reload.\r\n"));
}

// How the wait ended: an auto-reload became due, CTRL-D asked for the code again, or another key for the
// REPL.
enum class wait_end : uint8_t { reload, rerun, repl };

// The wait after a code run: background work, the prompt while the console is connected, the status light,
// sleeping between their changes. The key that ends it is consumed.
wait_end wait_for_reload_or_key(safe_mode_t safe_mode, wait_light &light) {
    bool printed_press_any_key = false;
    for (;;) {
        background_callback_run_all();
        if (autoreload_ready()) {
            autoreload_reset();
            return wait_end::reload;
        }
        if (serial_connected() && serial_bytes_available() > 0 && !autoreload_pending()) {
            if (serial_read() == 4) {
                supervisor_set_run_reason(RUN_REASON_REPL_RELOAD);
                return wait_end::rerun;
            }
            return wait_end::repl;
        }
        if (!printed_press_any_key && serial_connected() && !autoreload_pending()) {
            print_wait_prompt(safe_mode);
            printed_press_any_key = true;
        }
        // Printed again after the console reconnects.
        printed_press_any_key &= serial_connected();
        // No e-paper display shows the terminal on this board, so no refresh is waited for.

        uint32_t time_to_next_change = light.show(supervisor_ticks_ms32());
        // A pending reload is due once the host has been quiet for 750 ms, which no light change may come
        // near (the light's pause is 5 s): while one is pending, wake when the quiet time can have passed (a
        // later write moves that on; while the host is mid-write, look every 20 ms).
        if (autoreload_pending()) {
            uint32_t until_ready = autoreload_ms_until_ready(20);
            if (until_ready == 0) continue;
            if (time_to_next_change == 0 || time_to_next_change > until_ready) {
                time_to_next_change = until_ready;
            }
        }
        if (time_to_next_change > 0) {
            port_interrupt_after_ticks(time_to_next_change);
            port_idle_until_interrupt();
        }
    }
}

// A code run and the wait after it; answers whether the REPL is skipped (the code runs again).
bool run_code_py(safe_mode_t safe_mode) {
    run_outcome outcome = no_code_run;
    if (safe_mode == SAFE_MODE_NONE) {
        filesystem_flush();
        if (!autoreload_pending()) outcome = run_user_code();
    }

    uint32_t color = color_all_done;
    uint32_t blinks = 1;
    if (_exec_result.return_code == RESULT_EXCEPTION) {
        color = color_exception;
        blinks = 2;
    } else if (safe_mode != SAFE_MODE_NONE) {
        color = color_safe_mode;
        blinks = 3;
    }
    wait_light light(color, blinks, supervisor_ticks_ms32());
    if (!outcome.skip_wait) {
        switch (wait_for_reload_or_key(safe_mode, light)) {
            case wait_end::reload:
                outcome.sticky_situation |= SUPERVISOR_NEXT_CODE_OPT_STICKY_ON_RELOAD;
                outcome.skip_repl = true;
                break;
            case wait_end::rerun:
                outcome.skip_repl = true;
                break;
            case wait_end::repl:
                outcome.skip_repl = false;
                break;
        }
    }

    bleio_reset();
    if (next_code_configuration != nullptr && (next_code_configuration->options & outcome.sticky_situation) == 0) {
        port_free(next_code_configuration);
        next_code_configuration = nullptr;
    }
    light.off();
    return outcome.skip_repl;
}

// ---- REPL ----

int run_repl(safe_mode_t safe_mode) {
    filesystem_flush();
    start_hv(safe_mode);
    usb_setup_with_vm();
    autoreload_suspend(AUTORELOAD_SUSPEND_REPL);
    if (safe_mode == SAFE_MODE_NONE) maybe_run_list(repl_py_filenames, std::size(repl_py_filenames));
    status_led_init();
    new_status_color(color_repl);
    status_led_deinit();
    int exit_code;
    if (pyexec_mode_kind == PYEXEC_MODE_RAW_REPL) {
        supervisor_status_bar_suspend();
        exit_code = pyexec_raw_repl();
        supervisor_status_bar_resume();
    } else {
        _current_executing_filename = "REPL";
        supervisor_status_bar_update();
        exit_code = pyexec_friendly_repl();
        _current_executing_filename = nullptr;
        supervisor_status_bar_update();
    }
    cleanup_after_vm(HV_OBJ_SENTINEL);
    bleio_reset();
    status_led_init();
    new_status_color(0);
    status_led_deinit();
    autoreload_resume(AUTORELOAD_SUSPEND_REPL);
    return exit_code;
}

}  // namespace

int ondrel_main(void) {
    set_safe_mode(port_init());
    reset_all_pins();
    port_heap_init();
    init_rxtx_leds();
    serial_early_init();
    serial_write(line_clear);
    if (get_safe_mode() == SAFE_MODE_NONE) set_safe_mode(wait_for_safe_mode_reset());
    supervisor_status_bar_init();
    // Mount the internal drive, or create it (outside safe mode) when it is blank.
    if (!filesystem_init(get_safe_mode() == SAFE_MODE_NONE, false)) {
        set_safe_mode(SAFE_MODE_NO_ONDREL);
    }
    reset_port();
    serial_write(line_clear);
    supervisor_set_run_reason(RUN_REASON_STARTUP);
    if (get_safe_mode() == SAFE_MODE_NONE) autoreload_enable();
    filesystem_set_internal_concurrent_write_protection(true);
    filesystem_set_internal_writable_by_usb(true);
    run_boot_py(get_safe_mode());
    supervisor_workflow_start();
    supervisor_status_bar_request_update(true);

    int exit_code = RESULT_FORCED_EXIT;
    bool skip_repl = true;
    bool simulate_reset = true;
    for (;;) {
        if (exit_code & (RESULT_FORCED_EXIT | RESULT_RELOAD)) {
            if (!simulate_reset) serial_write_compressed(HV_ERROR_TEXT("soft reboot\r\n"));
            simulate_reset = false;
            if (pyexec_mode_kind == PYEXEC_MODE_RAW_REPL) {
                skip_repl = false;
            } else {
                skip_repl = run_code_py(get_safe_mode());
            }
        }
        if (skip_repl) continue;
        exit_code = run_repl(get_safe_mode());
        supervisor_set_run_reason(RUN_REASON_REPL_RELOAD);
        skip_repl = false;
    }
    return 0;
}
