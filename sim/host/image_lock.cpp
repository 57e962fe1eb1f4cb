#include "sim/host/image_lock.h"

#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <string>

bool lock_flash_image(const char *image, const char *who) {
    // Kept open for the life of the process: closing any descriptor of the file would drop the lock.
    static std::string locked;
    if (locked == image) return true;
    int fd = open(image, O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) return true;
    // The holder may let go between the attempt and the question who holds it: then try again.
    for (;;) {
        struct flock lock = {};
        lock.l_type = F_WRLCK;
        lock.l_whence = SEEK_SET;
        if (fcntl(fd, F_SETLK, &lock) == 0) {
            locked = image;
            return true;
        }
        if (fcntl(fd, F_GETLK, &lock) != 0) break;
        if (lock.l_type != F_UNLCK) {
            fprintf(stderr, "%s: the flash image %s is in use by a running board (pid %ld)\n", who, image,
                (long)lock.l_pid);
            close(fd);
            return false;
        }
    }
    fprintf(stderr, "%s: the flash image %s is in use by a running board\n", who, image);
    close(fd);
    return false;
}
