// Error numbers where the RTOS's values differ from the host's. Other error numbers (EIO, EINVAL, EBUSY,
// EAGAIN, ENOMEM, EALREADY ...) are the same on both, so <errno.h> names them.
#pragma once

constexpr int RTOS_ENOSYS = 88;    // function not implemented (the driver offers no such operation)
constexpr int RTOS_ENOTSUP = 134;  // operation not supported
