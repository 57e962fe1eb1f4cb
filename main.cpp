// The firmware's main cycle. Start-up brings up the port, its allocator, the console and the USB device;
// then the code run: a fresh interpreter, the program through the execution routine, the result reported
// and the interpreter torn down.
#include <string.h>

#include "py/gc.h"
#include "py/lexer.h"
#include "py/parse.h"
#include "py/runtime.h"
#include "py/stackctrl.h"
#include "rtos/kernel.h"
#include "shared/runtime/pyexec.h"
#include "supervisor/background_callback.h"
#include "supervisor/filesystem.h"
#include "supervisor/port.h"
#include "supervisor/safe_mode.h"
#include "supervisor/serial.h"
#include "supervisor/settings.h"
#include "supervisor/shared/tick.h"
#include "supervisor/sim_hooks.h"
#include "supervisor/workflow.h"

namespace {

pyexec_result_t _exec_result;
uint8_t *_heap = nullptr;
uint8_t *_pystack = nullptr;
volatile bool _vm_is_running = false;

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
    size_t size;
    _pystack = _allocate_memory(safe_mode, "ONDREL_PYSTACK_SIZE", 2048, &size);
    hv_pystack_init(_pystack, _pystack + size);
    _heap = _allocate_memory(safe_mode, "ONDREL_HEAP_START_SIZE", 8192, &size);
    gc_init(_heap, _heap + size);
    hv_init();
    // The internal drive is the whole mount table and holds the current directory.
    hv_vfs_mount_t *drive = filesystem_ondrel_mount();
    HV_STATE_VM(vfs_mount_table) = drive;
    HV_STATE_VM(vfs_cur) = drive;
    _vm_is_running = true;
}

void cleanup_after_vm(hv_obj_t exception) {
    (void)exception;
    _vm_is_running = false;
    background_callback_reset();
    qstr_reset();
    gc_deinit();
    filesystem_flush();
    port_free(_heap);
    port_free(_pystack);
    _heap = nullptr;
    _pystack = nullptr;
}

// The code run for a program handed over by the host harness.
void run_host_program(safe_mode_t safe_mode, const char *name, const uint8_t *text, size_t len) {
    memset(&_exec_result, 0, sizeof(_exec_result));
    start_hv(safe_mode);
    serial_write(name);
    serial_write_compressed(HV_ERROR_TEXT(" output:\r\n"));
    nlr_buf_t nlr;
    if (nlr_push(&nlr) == 0) {
        hv_lexer_t *lex = hv_lexer_new_from_str_len(qstr_from_str(name), (const char *)text, len, 0);
        nlr_pop();
        parse_compile_execute(lex, HV_PARSE_FILE_INPUT, 0, &_exec_result);
    } else {
        hv_obj_print_exception(&hv_plat_print, (hv_obj_t)nlr.ret_val);
        _exec_result.return_code = RESULT_EXCEPTION;
    }
    serial_write_compressed(HV_ERROR_TEXT("\r\nCode done running.\r\n"));
    cleanup_after_vm(_exec_result.exception);
    _exec_result.exception = HV_OBJ_NULL;
    port_host_program_done(_exec_result.return_code);
}

}  // namespace

bool vm_is_running(void) {
    return _vm_is_running;
}

int ondrel_main(void) {
    safe_mode_t reason = port_init();
    set_safe_mode(reason);
    port_heap_init();
    serial_early_init();
    printk("ondrel: port started, safe mode %d\n", (int)reason);
    // Mount the internal drive, or create it (outside safe mode) when it is blank.
    if (!filesystem_init(get_safe_mode() == SAFE_MODE_NONE, false)) {
        printk("ondrel: no filesystem on the internal drive\n");
    }
    supervisor_workflow_start();

    const char *name;
    const uint8_t *text;
    size_t len;
    if (port_host_program(&name, &text, &len)) {
        run_host_program(get_safe_mode(), name, text, len);
    }

    // Idle: run background work whenever something wakes the main thread.
    for (;;) {
        background_callback_run_all();
        port_idle_until_interrupt();
    }
    return 0;
}
