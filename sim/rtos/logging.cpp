// The RTOS log at error level, over the kernel's printk.
#include "rtos/logging/log.h"

#include <stdio.h>

#include "rtos/kernel.h"

void log_error(const char *module, const char *fmt, ...) {
    char text[256];
    va_list ap;
    va_start(ap, fmt);
    vsnprintf(text, sizeof text, fmt, ap);
    va_end(ap);
    printk("<err> %s: %s\n", module, text);
}
