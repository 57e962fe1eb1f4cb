// The firmware's main cycle: start-up (port, safe-mode window, drive, boot.py, USB and console), then for
// ever: a code run in a fresh interpreter, the wait with the status light and the prompt, the REPL, and
// "soft reboot". Also the bookkeeping the rest of the supervisor reads: the last run's result, the file
// being run, the last traceback text, and the standard-output writer that captures boot.py's output.
#include <string.h>

#include <iterator>

#include "board_identity.h"
#include "extmod/vfs.h"
#include "extmod/vfs_fat.h"
#include "lib/fatfs/ff.h"
#include "py/gc.h"
#include "py/hvprint.h"
#include "py/objlist.h"
#include "py/objstr.h"
#include "py/parse.h"
#include "py/runtime.h"
#include "py/stackctrl.h"
#include "common-hal/microcontroller/Pin.h"
#include "common-hal/microcontroller/Processor.h"
#include "shared/readline/readline.h"
#include "shared/runtime/pyexec.h"
#include "supervisor/background_callback.h"
#include "supervisor/code_files.h"
#include "supervisor/filesystem.h"
#include "supervisor/next_code.h"
#include "supervisor/port.h"
#include "supervisor/reload.h"
#include "supervisor/safe_mode.h"
#include "supervisor/serial.h"
#include "supervisor/settings.h"
#include "supervisor/shared/hooks.h"
#include "supervisor/shared/status_bar.h"
#include "supervisor/shared/status_leds.h"
#include "supervisor/shared/tick.h"
#include "supervisor/shared/translate/translate.h"
#include "supervisor/sim_hooks.h"
#include "supervisor/usb.h"
#include "supervisor/workflow.h"

namespace {

pyexec_result_t _exec_result;
const char *_current_executing_filename = nullptr;
vstr_t *boot_output = nullptr;          // set while boot.py runs
uint8_t *_heap = nullptr;
uint8_t *_pystack = nullptr;
volatile bool _vm_is_running = false;

const char line_clear[] = "\x1b[2K\x1b[0G";

const char *const boot_py_filenames[] = {"boot.py", "boot.txt"};
const char *const repl_py_filenames[] = {"repl.py"};

// boot_out.txt holds at most this many bytes.
constexpr size_t boot_output_limit = 512;

// Status-light colours after a run.
constexpr uint32_t color_all_done = 0x003000;
constexpr uint32_t color_exception = 0x300000;
constexpr uint32_t color_safe_mode = 0x303000;
constexpr uint32_t color_repl = 0x303030;

// A block of the configured size from the port allocator, else of the default size; without either the
// board restarts into safe mode.
uint8_t *_allocate_memory(safe_mode_t safe_mode, const char *key, size_t default_size, size_t *size) {
    *size = default_size;
    if (safe_mode == SAFE_MODE_NONE) {
        hv_int_t value;
        if (settings_get_int(key, &value) == SETTINGS_OK && value > 0) {
            *size = (size_t)value;
        }
    }
    uint8_t *block = (uint8_t *)port_malloc(*size, false);
    if (block == nullptr && *size != default_size) {
        *size = default_size;
        block = (uint8_t *)port_malloc(*size, false);
    }
    if (block == nullptr) {
        reset_into_safe_mode(SAFE_MODE_NO_HEAP);
    }
    return block;
}

void start_hv(safe_mode_t safe_mode) {
    supervisor_workflow_reset();
    char *top = (char *)port_stack_get_top();
    hv_stack_set_top(top);
    hv_stack_set_limit((size_t)(top - (char *)port_stack_get_limit()) - 1024);
    filesystem_flush();
    filesystem_remount_if_changed_by_host();
    readline_init0();
    size_t size;
    _pystack = _allocate_memory(safe_mode, "ONDREL_PYSTACK_SIZE", 2048, &size);
    hv_pystack_init(_pystack, _pystack + size);
    _heap = _allocate_memory(safe_mode, "ONDREL_HEAP_START_SIZE", 8192, &size);
    gc_init(_heap, _heap + size);
    hv_init();
    hv_obj_t path = HV_STATE_VM(sys_mutable)[0];
    hv_obj_list_append(path, hv_obj_new_str("/", 1));
    hv_obj_list_append(path, hv_obj_new_str("/lib", 4));
    // The internal drive is the whole mount table and holds the current directory ("/").
    hv_vfs_mount_t *drive = filesystem_ondrel_mount();
    HV_STATE_VM(vfs_mount_table) = drive;
    HV_STATE_VM(vfs_cur) = drive;
    _vm_is_running = true;
}

// A printer that only counts, and one that fills a fixed block (what does not fit is dropped).
void count_strn(void *data, const char *, size_t len) { *(size_t *)data += len; }
struct fixed_text {
    char *buf;
    size_t len;
    size_t cap;
};
void fixed_strn(void *data, const char *str, size_t len) {
    fixed_text *t = (fixed_text *)data;
    size_t room = t->cap - t->len;
    if (len > room) len = room;
    memcpy(t->buf + t->len, str, len);
    t->len += len;
}

// Keeps the printed form of the run's uncaught exception for supervisor.get_previous_traceback.
void keep_traceback(hv_obj_t exception) {
    port_free(prev_traceback_string);
    prev_traceback_string = nullptr;
    if (exception == HV_OBJ_NULL || exception == HV_OBJ_FROM_PTR(&HV_STATE_VM(hv_reload_exception))) return;
    size_t n = 0;
    hv_print_t counter = {&n, count_strn};
    hv_obj_print_exception(&counter, exception);
    char *block = (char *)port_malloc(n + 1, false);
    if (block == nullptr) return;
    fixed_text text = {block, 0, n};
    hv_print_t filler = {&text, fixed_strn};
    hv_obj_print_exception(&filler, exception);
    block[text.len] = '\0';
    prev_traceback_string = block;
}

// Unmounts what lives on the heap that is about to go; what remains keeps the current directory.
void stop_hv(void) {
    _vm_is_running = false;
    hv_vfs_mount_t *vfs = (hv_vfs_mount_t *)HV_STATE_VM(vfs_mount_table);
    while (vfs != nullptr) {
        if (gc_ptr_on_heap(vfs)) {
            hv_vfs_umount(vfs->obj);
            vfs = (hv_vfs_mount_t *)HV_STATE_VM(vfs_mount_table);
        } else {
            vfs = vfs->next;
        }
    }
    hv_vfs_mount_t *last = (hv_vfs_mount_t *)HV_STATE_VM(vfs_mount_table);
    while (last != nullptr && last->next != nullptr) last = last->next;
    HV_STATE_VM(vfs_cur) = last;
}

// `exception` is the run's uncaught exception, null, or HV_OBJ_SENTINEL to keep the previous traceback.
void cleanup_after_vm(hv_obj_t exception) {
    if (exception != HV_OBJ_SENTINEL) keep_traceback(exception);
    // No displays and no Bluetooth objects exist on this board; the port stops I2S output.
    reset_port();
    filesystem_flush();
    stop_hv();
    background_callback_reset();
    qstr_reset();
    gc_deinit();
    port_free(_heap);
    port_free(_pystack);
    _heap = nullptr;
    _pystack = nullptr;
    reset_all_pins();
    supervisor_workflow_reset();
}

int pyexec_file(const char *filename, pyexec_result_t *result) {
    return parse_compile_execute(filename, HV_PARSE_FILE_INPUT, EXEC_SOURCE_FILENAME, result);
}

void clear_exec_result(void) {
    _exec_result.return_code = 0;
    _exec_result.exception = HV_OBJ_NULL;
    _exec_result.exception_line = 0;
}

// Marks `name` as running and prints the "<name> output:" line.
void announce_run(const char *name) {
    _current_executing_filename = name;
    serial_write(line_clear);
    hv_print_str(&hv_plat_print, name);
    serial_write_compressed(HV_ERROR_TEXT(" output:\r\n"));
    supervisor_status_bar_update();
}

void finish_run(void) {
    _current_executing_filename = nullptr;
    supervisor_status_bar_update();
}

// Runs the first regular file of the list that exists; false when there is none.
bool maybe_run_list(const char *const *filenames, size_t count) {
    clear_exec_result();
    const char *name = nullptr;
    for (size_t i = 0; i < count; i++) {
        if (hv_vfs_import_stat(filenames[i]) == HV_IMPORT_STAT_FILE) {
            name = filenames[i];
            break;
        }
    }
    if (name == nullptr) {
        _current_executing_filename = nullptr;
        return false;
    }
    announce_run(name);
    pyexec_file(name, &_exec_result);
    finish_run();
    return true;
}

// Writes the boot run's captured output to /boot_out.txt, unless the file already holds exactly that.
void write_boot_output(fs_user_mount_t *vfs, vstr_t *captured) {
    FATFS *fs = &vfs->fatfs;
    FIL file;
    bool same = false;
    if (f_open(fs, &file, "/boot_out.txt", FA_READ) == FR_OK) {
        char *scratch = (char *)m_malloc(captured->alloc + 1);
        UINT got = 0;
        if (f_read(&file, scratch, (UINT)captured->len + 1, &got) == FR_OK && got == captured->len &&
            memcmp(scratch, captured->buf, captured->len) == 0) {
            same = true;
        }
        m_free(scratch);
        f_close(&file);
    }
    if (same) return;
    // Give a host that just wrote the drive time to finish before the firmware writes it.
    hv_hal_delay_ms(1000);
    if (f_open(fs, &file, "/boot_out.txt", FA_WRITE | FA_CREATE_ALWAYS) != FR_OK) return;
    UINT written;
    f_write(&file, captured->buf, (UINT)captured->len, &written);
    f_close(&file);
    filesystem_flush();
}

void run_boot_py(safe_mode_t safe_mode) {
    if (safe_mode == SAFE_MODE_NO_HEAP) return;
    fs_user_mount_t *vfs = filesystem_ondrel();
    start_hv(safe_mode);
    usb_set_defaults();
    bool ok_to_run = filesystem_present() && safe_mode == SAFE_MODE_NONE &&
                     HV_STATE_VM(vfs_mount_table) != nullptr;
    if (ok_to_run) {
        supervisor_status_bar_suspend();
        vstr_t *captured = vstr_new(boot_output_limit);
        boot_output = captured;
        filesystem_set_ignore_write_protection(vfs, true);

        char version[96];
        fixed_text line = {version, 0, sizeof version - 1};
        hv_print_t to_line = {&line, fixed_strn};
        pyexec_print_version_line(&to_line);
        version[line.len] = '\0';
        hv_printf(&hv_plat_print, "%s\nBoard ID:%s\n", version, ONDREL_BOARD_ID);
        uint8_t uid[8];
        common_hal_mcu_processor_get_uid(uid);
        hv_printf(&hv_plat_print, "UID:");
        for (uint8_t b : uid) hv_printf(&hv_plat_print, "%02X", b);
        hv_printf(&hv_plat_print, "\n");
        port_boot_info();

        maybe_run_list(boot_py_filenames, 2);
        boot_output = nullptr;
        supervisor_status_bar_resume();
        write_boot_output(vfs, captured);
        filesystem_set_ignore_write_protection(vfs, false);
    }
    cleanup_after_vm(_exec_result.exception);
    _exec_result.exception = HV_OBJ_NULL;
}

// The status light during the wait: lit `on` ms in every 400 ms slot for `blinks` slots, then dark.
struct light {
    bool active = false;
    void on(uint32_t color) {
        if (active) return;
        status_led_init();
        new_status_color(color);
        active = true;
    }
    void off(void) {
        if (!active) return;
        new_status_color(0);
        status_led_deinit();
        active = false;
    }
};

bool run_code_py(safe_mode_t safe_mode) {
    bool skip_repl = false;
    bool skip_wait = false;
    uint8_t sticky_situation = SUPERVISOR_NEXT_CODE_OPT_NEWLY_SET;

    if (safe_mode == SAFE_MODE_NONE) {
        filesystem_flush();
        if (!autoreload_pending()) {
            start_hv(safe_mode);
            usb_setup_with_vm();
            uint8_t options = 0;
            bool found = false;
            bool host = port_host_run_once();
            if (host) {
                // The harness's board has no host writing its drive: the program may write it, as after a
                // boot.py that remounted it for Python.
                filesystem_set_internal_writable_by_usb(false);
            }
            if (next_code_configuration != nullptr) {
                next_code_configuration->options &= (uint8_t)~SUPERVISOR_NEXT_CODE_OPT_NEWLY_SET;
                options = next_code_configuration->options;
                const char *file = next_code_configuration->filename;
                if (file != nullptr && file[0] != '\0') {
                    if (next_code_configuration->working_directory != nullptr) {
                        const char *dir = next_code_configuration->working_directory;
                        common_hal_os_chdir(hv_obj_new_str(dir, strlen(dir)));
                    }
                    const char *one[] = {file};
                    found = maybe_run_list(one, 1);
                    if (!found) {
                        serial_write(file);
                        serial_write_compressed(HV_ERROR_TEXT(" not found.\r\n"));
                    }
                }
            }
            if (!found && !maybe_run_list(supported_filenames, std::size(supported_filenames))) {
                if (maybe_run_list(double_extension_filenames, std::size(double_extension_filenames))) {
                    serial_write_compressed(HV_ERROR_TEXT("WARNING: Your code filename has two extensions\r\n"));
                }
            }
            if ((_exec_result.return_code & RESULT_RELOAD) &&
                supervisor_get_run_reason() == RUN_REASON_AUTO_RELOAD) {
                serial_write_compressed(HV_ERROR_TEXT("\r\nCode stopped by auto-reload. Reloading soon.\r\n"));
            } else {
                serial_write_compressed(HV_ERROR_TEXT("\r\nCode done running.\r\n"));
            }
            _vm_is_running = false;
            cleanup_after_vm(_exec_result.exception);
            _exec_result.exception = HV_OBJ_NULL;
            if (host) port_host_program_done(_exec_result.return_code);

            int32_t r = _exec_result.return_code;
            if (r & RESULT_RELOAD) {
                sticky_situation = SUPERVISOR_NEXT_CODE_OPT_STICKY_ON_RELOAD | SUPERVISOR_NEXT_CODE_OPT_NEWLY_SET;
                skip_wait = skip_repl = supervisor_get_run_reason() != RUN_REASON_AUTO_RELOAD;
            } else if (r == 0) {
                sticky_situation = SUPERVISOR_NEXT_CODE_OPT_STICKY_ON_SUCCESS | SUPERVISOR_NEXT_CODE_OPT_NEWLY_SET;
                skip_wait = skip_repl = (options & SUPERVISOR_NEXT_CODE_OPT_RELOAD_ON_SUCCESS) != 0;
            } else {
                sticky_situation = SUPERVISOR_NEXT_CODE_OPT_STICKY_ON_ERROR | SUPERVISOR_NEXT_CODE_OPT_NEWLY_SET;
                skip_wait = skip_repl = (options & SUPERVISOR_NEXT_CODE_OPT_RELOAD_ON_ERROR) != 0;
            }
            if (r & RESULT_FORCED_EXIT) {
                // sys.exit goes straight to the REPL.
                skip_wait = true;
                skip_repl = false;
            }
        }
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
    light led;
    uint32_t pattern_start = supervisor_ticks_ms32();
    if (!skip_wait) {
        const uint32_t blink_time = 400 * blinks;
        const uint32_t total_time = blink_time + 5000;
        bool printed_press_any_key = false;
        for (;;) {
            background_callback_run_all();
            if (autoreload_ready()) {
                sticky_situation |= SUPERVISOR_NEXT_CODE_OPT_STICKY_ON_RELOAD;
                autoreload_reset();
                skip_repl = true;
                break;
            }
            if (serial_connected() && serial_bytes_available() > 0 && !autoreload_pending()) {
                char c = serial_read();
                if (c == 4) {
                    supervisor_set_run_reason(RUN_REASON_REPL_RELOAD);
                    skip_repl = true;
                } else {
                    skip_repl = false;
                }
                break;
            }
            if (!printed_press_any_key && serial_connected() && !autoreload_pending()) {
                serial_write(line_clear);
                if (autoreload_is_enabled()) {
                    serial_write_compressed(HV_ERROR_TEXT(
                        "Auto-reload is on. Simply save files over USB to run them or enter REPL to disable.\r\n"));
                } else {
                    serial_write_compressed(HV_ERROR_TEXT("Auto-reload is off.\r\n"));
                }
                if (safe_mode != SAFE_MODE_NONE) {
                    serial_write_compressed(HV_ERROR_TEXT("Running in safe mode! Not running saved code.\r\n"));
                }
                print_safe_mode_message(safe_mode);
                serial_write("\r\n");
                serial_write_compressed(HV_ERROR_TEXT("Press any key to enter the REPL. Use CTRL-D to reload.\r\n"));
                printed_press_any_key = true;
            }
            printed_press_any_key &= serial_connected();
            // No e-paper display shows the terminal on this board, so no refresh is waited for.

            uint32_t now = supervisor_ticks_ms32();
            uint32_t tick_diff = now - pattern_start;
            uint32_t time_to_next_change = 0;
            if (tick_diff < blink_time) {
                uint32_t in_slot = tick_diff % 400;
                if (in_slot < 100) {
                    led.on(color);
                    time_to_next_change = 100 - in_slot;
                } else {
                    led.off();
                    time_to_next_change = 400 - in_slot;
                }
            } else if (tick_diff > total_time) {
                pattern_start = now;
            } else {
                led.off();
                time_to_next_change = pattern_start + total_time - now;
            }
            // A pending reload is due once the host has been quiet for 750 ms, which no light change may
            // come near (the light's pause is 5 s): while one is pending, wake when the quiet time can
            // have passed (a later write moves that on; while the host is mid-write, look every 20 ms).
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

    bleio_reset();
    if (next_code_configuration != nullptr && (next_code_configuration->options & sticky_situation) == 0) {
        port_free(next_code_configuration);
        next_code_configuration = nullptr;
    }
    led.off();
    return skip_repl;
}

int run_repl(safe_mode_t safe_mode) {
    filesystem_flush();
    start_hv(safe_mode);
    usb_setup_with_vm();
    autoreload_suspend(AUTORELOAD_SUSPEND_REPL);
    if (safe_mode == SAFE_MODE_NONE) maybe_run_list(repl_py_filenames, 1);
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

// Writes the status text through the console.
void serial_strn(void *, const char *str, size_t len) { serial_write_substring(str, len); }
const hv_print_t serial_print = {nullptr, serial_strn};

}  // namespace

supervisor_next_code_info_t *next_code_configuration = nullptr;
char *prev_traceback_string = nullptr;

bool vm_is_running(void) {
    return _vm_is_running;
}

// Standard output: the console, and while boot.py runs also the capture for boot_out.txt.
void hv_hal_stdout_tx_strn(const char *str, size_t len) {
    toggle_tx_led();
    if (boot_output != nullptr) {
        hv_rom_error_text_t truncated = HV_ERROR_TEXT("[truncated due to length]");
        // The marker and its "\n" fit within the limit, so the file never passes it.
        size_t marker = decompress_length(truncated) - 1 + 1;
        size_t room = boot_output_limit - marker - boot_output->len;
        if (len > room) {
            vstr_add_strn(boot_output, str, room);
            char text[32];
            vstr_add_str(boot_output, decompress(truncated, text));
            vstr_add_char(boot_output, '\n');
            boot_output = nullptr;
        } else {
            vstr_add_strn(boot_output, str, len);
        }
    }
    serial_write_substring(str, len);
}

void supervisor_execution_status(void) {
    if (_current_executing_filename != nullptr) {
        serial_write(_current_executing_filename);
    } else if ((_exec_result.return_code & RESULT_EXCEPTION) && _exec_result.exception_line > 0 &&
               _exec_result.exception != HV_OBJ_NULL) {
        hv_printf(&serial_print, "%d@%s %q", (int)_exec_result.exception_line, _exec_result.exception_filename,
            hv_obj_get_type_qstr(_exec_result.exception));
    } else {
        hv_rom_error_text_t done = HV_ERROR_TEXT("Done");
        char text[8];
        serial_write(decompress(done, text));
    }
}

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
