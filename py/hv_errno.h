// The firmware's error numbers: the `errno` module's numbers, the number an OSError carries, and, negated,
// what block devices answer. They are the numbers of the Linux and newlib C libraries, which Python code
// compares `OSError.errno` against; the RTOS's own numbers are converted where the port meets it.
#pragma once

inline constexpr int HV_EPERM = 1;
inline constexpr int HV_ENOENT = 2;
inline constexpr int HV_EIO = 5;
inline constexpr int HV_EBADF = 9;
inline constexpr int HV_EAGAIN = 11;
inline constexpr int HV_ENOMEM = 12;
inline constexpr int HV_EACCES = 13;
inline constexpr int HV_EBUSY = 16;  // not in the errno module; a FAT disk that is not ready
inline constexpr int HV_EEXIST = 17;
inline constexpr int HV_ENODEV = 19;
inline constexpr int HV_ENOTDIR = 20;
inline constexpr int HV_EISDIR = 21;
inline constexpr int HV_EINVAL = 22;
inline constexpr int HV_EMFILE = 24;
inline constexpr int HV_EFBIG = 27;
inline constexpr int HV_ENOSPC = 28;
inline constexpr int HV_EROFS = 30;
inline constexpr int HV_ENAMETOOLONG = 36;
inline constexpr int HV_ENOTEMPTY = 39;
inline constexpr int HV_EOPNOTSUPP = 95;
inline constexpr int HV_EADDRINUSE = 98;
inline constexpr int HV_ECONNABORTED = 103;
inline constexpr int HV_ECONNRESET = 104;
inline constexpr int HV_ENOBUFS = 105;
inline constexpr int HV_ENOTCONN = 107;
inline constexpr int HV_ETIMEDOUT = 110;
inline constexpr int HV_ECONNREFUSED = 111;
inline constexpr int HV_EHOSTUNREACH = 113;
inline constexpr int HV_EALREADY = 114;
inline constexpr int HV_EINPROGRESS = 115;
