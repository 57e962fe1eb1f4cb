// The advisory lock on a flash image file: while one board (or one at-rest drive command) uses an image, no
// other takes it. The lock is a POSIX record lock on the whole file, so the holder's pid can be named; it
// belongs to the process that took it and ends with it (child processes work under their parent's lock).
#pragma once

// Locks `image` for this process until it ends. False after printing, with `who` as the prefix,
// "the flash image IMG is in use by a running board (pid N)". An image that cannot be opened is not locked
// (true): attaching it reports why.
bool lock_flash_image(const char *image, const char *who);
