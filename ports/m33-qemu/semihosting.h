// ARM semihosting: the debugger's (here QEMU's) services that the port uses for its console, the program
// file, the command line and the exit status. Each call stops the processor at a BKPT 0xAB; the host does
// the work and resumes it.
#pragma once

#include <stddef.h>
#include <stdint.h>

// Handles of the host's standard streams (opened at start-up), or -1 before.
extern int semihosting_stdin;
extern int semihosting_stdout;
extern int semihosting_stderr;

// Opens the three standard streams (":tt" in read, write and append mode).
void semihosting_init(void);
// Opens a host file for reading in binary; answers its handle, or -1.
int semihosting_open_read(const char *path);
void semihosting_close(int handle);
// The file's length in bytes, or -1.
long semihosting_file_length(int handle);
// Reads up to `len` bytes; answers how many came (0 at the end of the file), or -1 on an error.
long semihosting_read(int handle, void *buf, size_t len);
// Writes all `len` bytes; false on an error.
bool semihosting_write(int handle, const void *buf, size_t len);
// The command line QEMU was given (-semihosting-config arg=...), words separated by spaces, into `buf`
// (NUL-terminated); false when there is none or it does not fit.
bool semihosting_command_line(char *buf, size_t size);
// Ends the emulation with `status` as QEMU's exit status.
[[noreturn]] void semihosting_exit(int status);
