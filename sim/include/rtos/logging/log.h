// The RTOS log: messages of a registered module at error level, written to the diagnostic UART as
// "<err> module: message" lines (the newline is added).
#pragma once

#include <stdarg.h>

void log_error(const char *module, const char *fmt, ...) __attribute__((format(printf, 2, 3)));

#define LOG_LEVEL_ERR 1
#define LOG_MODULE_REGISTER(name, level) [[maybe_unused]] static const char log_module_name_[] = #name
#define LOG_ERR(...) log_error(log_module_name_, __VA_ARGS__)
