// The interpreter of one run: start and end (see interpreter.h).
#include "supervisor/shared/interpreter.h"

#include "common-hal/microcontroller/Pin.h"
#include "extmod/vfs.h"
#include "py/gc.h"
#include "py/objlist.h"
#include "py/objstr.h"
#include "py/runtime.h"
#include "py/stackctrl.h"
#include "shared-bindings/_bleio/__init__.h"
#include "shared-module/displayio/__init__.h"
#include "shared/readline/readline.h"
#include "supervisor/background_callback.h"
#include "supervisor/filesystem.h"
#include "supervisor/next_code.h"
#include "supervisor/port.h"
#include "supervisor/settings.h"
#include "supervisor/shared/traceback.h"
#include "supervisor/workflow.h"

namespace {

// Stack kept below the depth check's limit for the code that raises the error. Sanitizer builds have frames
// several times larger (and the simulated board a stack as many times larger): the headroom grows alike.
constexpr size_t STACK_HEADROOM =
#if defined(ONDREL_SANITIZE)
    4 *
#endif
    1024;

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

// Unmounts what lives on the heap that is about to go; what remains keeps the current directory. Unmounting
// closes the files left open, which may fail or raise in a device's Python code: that is shown on the console.
void stop_hv(void) {
    _vm_is_running = false;
    hv_vfs_mount_t *vfs = (hv_vfs_mount_t *)HV_STATE_VM(vfs_mount_table);
    while (vfs != nullptr) {
        if (gc_ptr_on_heap(vfs)) {
            nlr_buf_t nlr;
            if (nlr_push(&nlr) == 0) {
                hv_vfs_umount(vfs->obj);
                nlr_pop();
            } else {
                hv_obj_print_exception(&hv_plat_print, HV_OBJ_FROM_PTR(nlr.ret_val));
            }
            vfs = (hv_vfs_mount_t *)HV_STATE_VM(vfs_mount_table);
        } else {
            vfs = vfs->next;
        }
    }
    hv_vfs_mount_t *last = (hv_vfs_mount_t *)HV_STATE_VM(vfs_mount_table);
    while (last != nullptr && last->next != nullptr) last = last->next;
    HV_STATE_VM(vfs_cur) = last;
}

}  // namespace

bool vm_is_running(void) { return _vm_is_running; }

void start_hv(safe_mode_t safe_mode) {
    supervisor_workflow_reset();
    char *top = (char *)port_stack_get_top();
    hv_stack_set_top(top);
    hv_stack_set_limit((size_t)(top - (char *)port_stack_get_limit()) - STACK_HEADROOM);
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
    common_hal_displayio_auto_primary_display();
}

void cleanup_after_vm(hv_obj_t exception) {
    if (exception != HV_OBJ_SENTINEL) supervisor_keep_traceback(exception);
    // The program's Bluetooth objects and displays go; the port stops I2S output.
    bleio_user_reset();
    reset_displays();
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
