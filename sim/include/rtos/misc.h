// Other RTOS services: hardware id, random bytes, reboot, the C library heap.
#pragma once

#include <stddef.h>
#include <stdint.h>
#include <sys/types.h>

// Copies up to `length` bytes of the device's unique id (8 bytes here); answers the count copied.
ssize_t hwinfo_get_device_id(uint8_t *buffer, size_t length);
// Fills `dst` with cryptographically strong random bytes: 0, or a negative errno.
int sys_csrand_get(void *dst, size_t len);

enum { SYS_REBOOT_WARM = 0, SYS_REBOOT_COLD = 1 };
// Restarts the board from `main` with all RAM state fresh; the flash is kept. Does not return.
[[noreturn]] void sys_reboot(int type);

// The RTOS C library's heap: a fixed arena of the board's RAM. Answers null when full.
void *libc_malloc(size_t size);
void libc_free(void *ptr);
void *libc_realloc(void *ptr, size_t size);
// The largest block libc_malloc could hand out now.
size_t libc_malloc_largest_free(void);
