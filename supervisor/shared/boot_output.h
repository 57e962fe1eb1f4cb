// boot.py's output kept in /boot_out.txt. While the boot run prints, standard output is also captured, at
// most 512 bytes: output that would pass the limit is cut and followed by "[truncated due to length]" and
// "\n", and capturing stops. Afterwards the capture is written to the file, unless the file already holds
// exactly that (sparing the flash).
#pragma once

#include <stddef.h>

#include "extmod/vfs_fat.h"
#include "py/hvprint.h"

// Starts capturing into a new buffer on the boot run's heap and answers it.
vstr_t *boot_output_start(void);
// Stops capturing (if it has not stopped at the limit already).
void boot_output_stop(void);
// Standard output's bytes: appended to the capture while one is on.
void boot_output_capture(const char *str, size_t len);
// Writes `captured` to /boot_out.txt on the drive `vfs` and flushes the drive, unless the file holds
// exactly these bytes. False when the file could not be written and put in place; the reason goes to
// the diagnostic log. A file that cannot be read for the comparison is simply written.
bool boot_output_write_file(fs_user_mount_t *vfs, const vstr_t *captured);
