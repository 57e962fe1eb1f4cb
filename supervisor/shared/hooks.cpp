// Calls into subsystems that are not part of this firmware yet (see hooks.h).
#include "supervisor/shared/hooks.h"

#include <string.h>

#include "lib/fatfs/diskio.h"
#include "py/misc.h"
#include "supervisor/filesystem.h"
#include "supervisor/serial.h"
#include "supervisor/shared/translate/translate.h"

void displayio_background(void) {}
void hook_audio_i2s_reset(void) {}

#define HOOK __attribute__((weak))

HOOK bool hook_display_terminal_started(void) { return false; }
HOOK void hook_display_terminal_write(const char *, size_t) {}
HOOK void hook_display_status_bar_clear(void) {}
HOOK int hook_interrupt_char(void) { return -1; }
HOOK void hook_keyboard_interrupt(void) {}
HOOK const char *hook_firmware_version(void) { return "0.1.0"; }
HOOK void supervisor_execution_status(void) {
    hv_rom_error_text_t done = HV_ERROR_TEXT("Done");
    char text[16];
    if (decompress_length(done) <= sizeof text) serial_write(decompress(done, text));
}
HOOK void bleio_reset(void) {}

HOOK void *hook_internal_drive(void) { return filesystem_ondrel(); }
HOOK bool hook_drive_writable_by_usb(void *drive) { return filesystem_is_writable_by_usb((fs_user_mount_t *)drive); }
HOOK bool hook_blockdev_lock(void *drive) { return blockdev_lock((fs_user_mount_t *)drive); }
HOOK struct FATFS *hook_drive_fatfs(void *drive) { return &((fs_user_mount_t *)drive)->fatfs; }
HOOK int hook_drive_disk_read(void *drive, uint8_t *buf, uint32_t sector, uint32_t count) {
    return disk_read(drive, buf, sector, count);
}
HOOK int hook_drive_disk_write(void *drive, const uint8_t *buf, uint32_t sector, uint32_t count) {
    return disk_write(drive, buf, sector, count);
}
HOOK int hook_drive_disk_ioctl(void *drive, uint8_t cmd, void *buf) { return disk_ioctl(drive, cmd, buf); }

// ---- Module registry queries not built yet (weak) ----

HOOK bool hook_builtin_module_exists(qstr) { return false; }
