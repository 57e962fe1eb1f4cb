// printk: the kernel log, written to the board's diagnostic UART (a log file, or standard error).
#include <fcntl.h>
#include <pthread.h>
#include <stdio.h>
#include <unistd.h>

#include "rtos/kernel.h"
#include "sim/rtos/sim.h"

namespace {
pthread_mutex_t log_mutex = PTHREAD_MUTEX_INITIALIZER;
int log_fd = -1;
bool to_stderr = false;
}  // namespace

void sim_log_set_stderr(bool on) { to_stderr = on; }

int sim_log_open(const char *path) {
    int fd = open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd < 0) return -1;
    pthread_mutex_lock(&log_mutex);
    if (log_fd >= 0) close(log_fd);
    log_fd = fd;
    pthread_mutex_unlock(&log_mutex);
    return 0;
}

void vprintk(const char *fmt, va_list ap) {
    char line[512];
    int n = vsnprintf(line, sizeof line, fmt, ap);
    if (n < 0) return;
    if ((size_t)n >= sizeof line) n = sizeof line - 1;
    pthread_mutex_lock(&log_mutex);
    if (log_fd >= 0 && write(log_fd, line, n) < 0) {
        // The diagnostic UART drops what it cannot send.
    }
    if (to_stderr && write(2, line, n) < 0) {
    }
    pthread_mutex_unlock(&log_mutex);
}

void printk(const char *fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    vprintk(fmt, ap);
    va_end(ap);
}
