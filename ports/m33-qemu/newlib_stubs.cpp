// The system calls newlib expects of a bare-metal program. The interpreter takes its memory from the arena
// and its console from semihosting, so these only serve the C library's own needs.
#include <errno.h>
#include <stddef.h>
#include <stdint.h>
#include <sys/stat.h>

#include "ports/m33-qemu/semihosting.h"

extern "C" {
extern uint8_t _c_heap_start[], _c_heap_end[];

void *_sbrk(ptrdiff_t increment);
void _exit(int status);
int _write(int fd, const void *buf, size_t len);
int _read(int fd, void *buf, size_t len);
int _close(int fd);
int _lseek(int fd, int offset, int whence);
int _fstat(int fd, struct stat *st);
int _isatty(int fd);
int _kill(int pid, int sig);
int _getpid(void);
int getentropy(void *buf, size_t len);
}

namespace {
uint8_t *c_heap_break = _c_heap_start;
}

void *_sbrk(ptrdiff_t increment) {
    if (increment > _c_heap_end - c_heap_break || increment < _c_heap_start - c_heap_break) {
        errno = ENOMEM;
        return (void *)-1;
    }
    uint8_t *old = c_heap_break;
    c_heap_break += increment;
    return old;
}

void _exit(int status) { semihosting_exit(status); }

int _write(int fd, const void *buf, size_t len) {
    if (fd != 1 && fd != 2) {
        errno = EBADF;
        return -1;
    }
    return semihosting_write(fd == 1 ? semihosting_stdout : semihosting_stderr, buf, len) ? (int)len : -1;
}

int _read(int, void *, size_t) { return 0; }
int _close(int) { return -1; }
int _lseek(int, int, int) { return 0; }

int _fstat(int, struct stat *st) {
    st->st_mode = S_IFCHR;
    return 0;
}

int _isatty(int) { return 1; }

int _kill(int, int) {
    errno = EINVAL;
    return -1;
}

int _getpid(void) { return 1; }

// No random number generator on this machine.
int getentropy(void *, size_t) {
    errno = ENOSYS;
    return -1;
}
