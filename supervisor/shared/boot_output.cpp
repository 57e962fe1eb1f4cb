// boot.py's output kept in /boot_out.txt (see boot_output.h).
#include "supervisor/shared/boot_output.h"

#include <string.h>

#include "lib/fatfs/ff.h"
#include "supervisor/filesystem.h"
#include "supervisor/port.h"
#include "supervisor/shared/tick.h"
#include "supervisor/shared/translate/translate.h"

namespace {
// boot_out.txt holds at most this many bytes.
constexpr size_t boot_output_limit = 512;

vstr_t *boot_output = nullptr;  // the capture, while capturing
}  // namespace

vstr_t *boot_output_start(void) {
    boot_output = vstr_new(boot_output_limit);
    return boot_output;
}

void boot_output_stop(void) { boot_output = nullptr; }

void boot_output_capture(const char *str, size_t len) {
    if (boot_output == nullptr) return;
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

bool boot_output_write_file(fs_user_mount_t *vfs, const vstr_t *captured) {
    FATFS *fs = &vfs->fatfs;
    FIL file;
    bool same = false;
    if (f_open(fs, &file, "/boot_out.txt", FA_READ) == FR_OK) {
        char *scratch = (char *)m_malloc(captured->alloc + 1);
        UINT got = 0;
        if (f_read(&file, scratch, (UINT)captured->len + 1, &got) == FR_OK && got == captured->len
            && memcmp(scratch, captured->buf, captured->len) == 0) {
            same = true;
        }
        m_free(scratch);
        f_close(&file);
    }
    if (same) return true;
    // Give a host that just wrote the drive time to finish before the firmware writes it.
    hv_hal_delay_ms(1000);
    FRESULT res = f_open(fs, &file, "/boot_out.txt", FA_WRITE | FA_CREATE_ALWAYS);
    if (res == FR_OK) {
        UINT written = 0;
        res = f_write(&file, captured->buf, (UINT)captured->len, &written);
        if (res == FR_OK && written != captured->len) res = FR_DENIED;  // the volume is full
        FRESULT closed = f_close(&file);
        if (res == FR_OK) res = closed;
    }
    bool flushed = filesystem_flush();
    if (res != FR_OK || !flushed) {
        port_log_printf("boot_out.txt not written: FAT result %d, flush %s\n", (int)res, flushed ? "done" : "failed");
        return false;
    }
    return true;
}
