// Error numbers where the RTOS's values differ from the host's. Other error numbers (EIO, EINVAL, EBUSY,
// EAGAIN, ENOMEM, EEXIST ...) are the same on both, so <errno.h> names them.
#pragma once

constexpr int RTOS_ENOSYS = 88;       // function not implemented (the driver offers no such operation)
constexpr int RTOS_ENOTSUP = 134;     // operation not supported
constexpr int RTOS_EADDRINUSE = 112;  // address in use
constexpr int RTOS_EALREADY = 120;    // operation already in progress
constexpr int RTOS_ENOTCONN = 128;    // not connected
