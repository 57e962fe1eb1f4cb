#include "ports/m33-qemu/semihosting.h"

#include <string.h>

namespace {

enum class op : uint32_t {
    OPEN = 0x01,
    CLOSE = 0x02,
    WRITE = 0x05,
    READ = 0x06,
    FLEN = 0x0C,
    GET_CMDLINE = 0x15,
    EXIT_EXTENDED = 0x20,
};

constexpr uint32_t open_mode_rb = 1;  // the fopen modes by index: "r", "rb", "r+", ..., "w" = 4, "a" = 8
constexpr uint32_t open_mode_w = 4;
constexpr uint32_t open_mode_a = 8;
constexpr uint32_t application_exit = 0x20026;

// The block a call's argument points at lives on the caller's stack; the memory clobber keeps its stores
// before the breakpoint and the host's writes visible after it.
int32_t call(op operation, const void *args) {
    register uint32_t r0 __asm__("r0") = (uint32_t)operation;
    register const void *r1 __asm__("r1") = args;
    __asm__ volatile("bkpt 0xAB" : "+r"(r0) : "r"(r1) : "memory");
    return (int32_t)r0;
}

int open_mode(const char *path, uint32_t mode) {
    const uint32_t args[3] = {(uint32_t)path, mode, (uint32_t)strlen(path)};
    return call(op::OPEN, args);
}

}  // namespace

int semihosting_stdin = -1;
int semihosting_stdout = -1;
int semihosting_stderr = -1;

void semihosting_init(void) {
    semihosting_stdin = open_mode(":tt", 0);
    semihosting_stdout = open_mode(":tt", open_mode_w);
    semihosting_stderr = open_mode(":tt", open_mode_a);
}

int semihosting_open_read(const char *path) { return open_mode(path, open_mode_rb); }

void semihosting_close(int handle) {
    const uint32_t args[1] = {(uint32_t)handle};
    call(op::CLOSE, args);
}

long semihosting_file_length(int handle) {
    const uint32_t args[1] = {(uint32_t)handle};
    return call(op::FLEN, args);
}

long semihosting_read(int handle, void *buf, size_t len) {
    const uint32_t args[3] = {(uint32_t)handle, (uint32_t)buf, (uint32_t)len};
    int32_t left = call(op::READ, args);  // the bytes NOT read
    if (left < 0 || (size_t)left > len) {
        return -1;
    }
    return (long)(len - (size_t)left);
}

bool semihosting_write(int handle, const void *buf, size_t len) {
    const uint32_t args[3] = {(uint32_t)handle, (uint32_t)buf, (uint32_t)len};
    return call(op::WRITE, args) == 0;  // answers the bytes not written
}

bool semihosting_command_line(char *buf, size_t size) {
    uint32_t args[2] = {(uint32_t)buf, (uint32_t)size};
    return call(op::GET_CMDLINE, args) == 0;
}

void semihosting_exit(int status) {
    const uint32_t args[2] = {application_exit, (uint32_t)status};
    for (;;) {
        call(op::EXIT_EXTENDED, args);
    }
}
