/*
 * Creates stream sockets bound to a file system path, first trying to connect there to tell a live
 * server from a leftover socket file, which must go because bind refuses an existing path.
 */
#include "sim/rtos/unix_socket.h"

#include <errno.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

int sim_unix_bind(const char *path) {
    sockaddr_un addr = {};
    addr.sun_family = AF_UNIX;
    // An equal length is refused too, as the terminating zero needs a byte.
    if (strlen(path) >= sizeof addr.sun_path) return -ENAMETOOLONG;
    strcpy(addr.sun_path, path);
    struct stat st;
    if (lstat(path, &st) == 0 && !S_ISSOCK(st.st_mode)) return -EEXIST;
    int probe = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (probe < 0) return -errno;
    bool live = connect(probe, (sockaddr *)&addr, sizeof addr) == 0;
    close(probe);
    if (live) return -EADDRINUSE;
    unlink(path);
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -errno;
    if (bind(fd, (sockaddr *)&addr, sizeof addr) != 0) {
        // Saved first because close may change errno.
        int err = errno;
        close(fd);
        return -err;
    }
    return fd;
}

int sim_unix_listen(const char *path) {
    int fd = sim_unix_bind(path);
    if (fd < 0) return fd;
    if (listen(fd, 8) != 0) {
        int err = errno;
        close(fd);
        return -err;
    }
    return fd;
}
