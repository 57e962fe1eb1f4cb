// Listening Unix sockets of the board's host side (the drive's NBD export, the control socket).
#pragma once

// A socket bound to `path`: a stale socket file there is replaced; a live server, or a file that is not a
// socket, is not (-EADDRINUSE, -EEXIST). The descriptor or a negative errno.
int sim_unix_bind(const char *path);
// The same, listening.
int sim_unix_listen(const char *path);
