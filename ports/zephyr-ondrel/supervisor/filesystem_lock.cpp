// The filesystem's lock over an RTOS mutex, which is re-entrant for its holder. It is made on first use,
// which is the drive's mount at start-up on the main thread, before any other thread reaches a volume.
#include "extmod/vfs_system.h"
#include "rtos/kernel.h"

namespace {
struct k_mutex fs_mutex;
bool fs_mutex_ready = false;
}  // namespace

void filesystem_lock(void) {
    if (!fs_mutex_ready) {
        k_mutex_init(&fs_mutex);
        fs_mutex_ready = true;
    }
    k_mutex_lock(&fs_mutex, K_FOREVER);
}

void filesystem_unlock(void) { k_mutex_unlock(&fs_mutex); }
