// Kernel and driver results (0 or a negative RTOS errno) reported to Python code.
#pragma once

// 0 does nothing. Otherwise the error's name ("EINVAL\n", or "Zephyr error -N\n" for a code without one) is
// written to the log and OSError(-err) is raised.
void raise_zephyr_error(int err);
