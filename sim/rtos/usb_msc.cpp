// The USB mass-storage class and its host side. The host (an NBD client on a Unix socket) reaches the disk
// through a mass-storage thread that calls the disk's operations as the class would for the host's
// SCSI commands: init and a status request when the host attaches (TEST UNIT READY), the sector count and
// size (READ CAPACITY), a status request before every write command, reads and writes one sector per
// call (the class's one-sector transfer buffer), and a synchronise after every write command.
#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include "rtos/kernel.h"
#include "rtos/storage/disk_access.h"
#include "sim/rtos/nbd_server.h"
#include "sim/rtos/sim.h"
#include "sim/rtos/usb_sim.h"

struct sim_msc_server {
    char disk[32];
    char description[64];
    char path[108];  // the socket file, removed when the server stops
    int listen_fd;
    nbd_export exp;
    k_thread thread;
};

namespace {
bool msc_open(void *ctx, uint32_t *sector_size, uint64_t *sector_count, bool *read_only, const char **why) {
    sim_msc_server *s = (sim_msc_server *)ctx;
    disk_access_init(s->disk);
    int status = disk_access_status(s->disk);
    if (status < 0 || (status & (DISK_STATUS_NOMEDIA | DISK_STATUS_UNINIT))) {
        *why = "no medium in the drive";
        return false;
    }
    uint32_t count = 0, size = 0;
    if (disk_access_ioctl(s->disk, DISK_IOCTL_GET_SECTOR_COUNT, &count) != 0
        || disk_access_ioctl(s->disk, DISK_IOCTL_GET_SECTOR_SIZE, &size) != 0) {
        *why = "the drive does not report its capacity";
        return false;
    }
    *sector_size = size;
    *sector_count = count;
    *read_only = (status & DISK_STATUS_WR_PROTECT) != 0;
    return true;
}

int msc_read(void *ctx, uint8_t *buf, uint64_t sector, uint32_t count) {
    sim_msc_server *s = (sim_msc_server *)ctx;
    uint32_t size = 512;
    disk_access_ioctl(s->disk, DISK_IOCTL_GET_SECTOR_SIZE, &size);
    for (uint32_t i = 0; i < count; i++) {
        if (disk_access_read(s->disk, buf + (size_t)i * size, (uint32_t)(sector + i), 1) != 0) return 5;  // EIO
    }
    return 0;
}

int msc_write(void *ctx, const uint8_t *buf, uint64_t sector, uint32_t count) {
    sim_msc_server *s = (sim_msc_server *)ctx;
    int status = disk_access_status(s->disk);
    if (status < 0 || (status & (DISK_STATUS_NOMEDIA | DISK_STATUS_UNINIT))) return 5;  // EIO
    if (status & DISK_STATUS_WR_PROTECT) return 1;                                      // EPERM
    uint32_t size = 512;
    disk_access_ioctl(s->disk, DISK_IOCTL_GET_SECTOR_SIZE, &size);
    int rc = 0;
    for (uint32_t i = 0; i < count && rc == 0; i++) {
        if (disk_access_write(s->disk, buf + (size_t)i * size, (uint32_t)(sector + i), 1) != 0) rc = 5;
    }
    disk_access_ioctl(s->disk, DISK_IOCTL_CTRL_SYNC, nullptr);
    return rc;
}

int msc_flush(void *ctx) {
    sim_msc_server *s = (sim_msc_server *)ctx;
    return disk_access_ioctl(s->disk, DISK_IOCTL_CTRL_SYNC, nullptr) == 0 ? 0 : 5;
}

// The socket being served, removed at power-off so no stale file is left behind.
char served_path[108];
bool power_off_registered = false;
void remove_socket_at_power_off() {
    if (served_path[0] != '\0') unlink(served_path);
}

void msc_thread(void *p1, void *, void *) {
    sim_msc_server *s = (sim_msc_server *)p1;
    nbd_serve_forever(s->listen_fd, &s->exp);
}
}  // namespace

sim_msc_server *sim_msc_serve(const char *disk_name, const struct usbd_msc_lun *lun, const char *path) {
    int fd = nbd_listen_unix(path);
    if (fd < 0) {
        printk("usb: mass storage cannot serve on %s: %s\n", path, strerror(-fd));
        return nullptr;
    }
    sim_msc_server *s = (sim_msc_server *)calloc(1, sizeof(sim_msc_server));
    snprintf(s->disk, sizeof s->disk, "%s", disk_name);
    if (lun != nullptr) {
        snprintf(s->description, sizeof s->description, "%s %s %s", lun->vendor, lun->product, lun->revision);
    }
    snprintf(s->path, sizeof s->path, "%s", path);
    s->listen_fd = fd;
    s->exp = {s->disk, lun != nullptr ? s->description : nullptr, s, msc_open, msc_read, msc_write, msc_flush};
    s->thread.name = "usbd_msc";
    if (k_thread_create(&s->thread, nullptr, 65536, msc_thread, s, nullptr, nullptr, 5, 0, K_NO_WAIT) == nullptr) {
        close(fd);
        free(s);
        return nullptr;
    }
    snprintf(served_path, sizeof served_path, "%s", path);
    if (!power_off_registered) {
        power_off_registered = true;
        sim_on_power_off(remove_socket_at_power_off);
    }
    printk("usb: mass storage serves disk %s on %s\n", s->disk, path);
    return s;
}

void sim_msc_stop(sim_msc_server *server) {
    if (server == nullptr) return;
    nbd_stop(server->listen_fd);
    k_thread_join(&server->thread, K_FOREVER);
    close(server->listen_fd);
    unlink(server->path);
    if (strcmp(served_path, server->path) == 0) served_path[0] = '\0';
    free(server);
}
