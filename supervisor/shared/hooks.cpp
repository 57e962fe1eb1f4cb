// Calls into subsystems that are not part of this firmware yet (see hooks.h).
#include "supervisor/shared/hooks.h"

#include <string.h>

#include "lib/fatfs/diskio.h"
#include "rtos/misc.h"
#include "py/misc.h"
#include "supervisor/serial.h"
#include "supervisor/shared/translate/translate.h"

void displayio_background(void) {}
void filesystem_tick(void) {}
void filesystem_background(void) {}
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

HOOK void *hook_internal_drive(void) { return nullptr; }
HOOK bool hook_drive_writable_by_usb(void *) { return false; }
HOOK bool hook_blockdev_lock(void *) { return false; }
HOOK struct FATFS *hook_drive_fatfs(void *) { return nullptr; }
HOOK int hook_drive_disk_read(void *, uint8_t *, uint32_t, uint32_t) { return 4; }
HOOK int hook_drive_disk_write(void *, const uint8_t *, uint32_t, uint32_t) { return 4; }
HOOK int hook_drive_disk_ioctl(void *, uint8_t, void *) { return 4; }

// ---- FAT glue and module registry queries not built yet (weak) ----

HOOK DRESULT disk_read(void *drv, BYTE *buff, LBA_t sector, UINT count) {
    return (DRESULT)hook_drive_disk_read(drv, buff, sector, count);
}
HOOK DRESULT disk_write(void *drv, const BYTE *buff, LBA_t sector, UINT count) {
    return (DRESULT)hook_drive_disk_write(drv, buff, sector, count);
}
HOOK DRESULT disk_ioctl(void *drv, BYTE cmd, void *buff) {
    return (DRESULT)hook_drive_disk_ioctl(drv, cmd, buff);
}
// The FAT engine's time and volume-serial callbacks, as the filesystem glue will define them: the board
// has no clock, so every timestamp is the fixed 2016-09-01 16:43:34; serials come from the entropy source,
// else from the first bytes of the processor's unique id.
HOOK DWORD get_fattime(void) { return 0x49218571; }
HOOK DWORD make_volid(void) {
    DWORD serial = 0;
    if (sys_csrand_get(&serial, sizeof serial) == 0) return serial;
    uint8_t id[8] = {};
    hwinfo_get_device_id(id, sizeof id);
    memcpy(&serial, id, sizeof serial);
    return serial;
}
HOOK bool hook_builtin_module_exists(qstr) { return false; }
