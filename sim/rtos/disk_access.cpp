// The disk registry: disks by name, and the calls that reach their operations.
#include <errno.h>
#include <pthread.h>
#include <string.h>

#include "rtos/storage/disk_access.h"

namespace {
// The registry is a linked list threaded through the callers' own disk_info records, so a record
// must stay alive while it is registered. Each access call looks the name up under the mutex, then
// runs the disk's operation with the mutex released, so a slow transfer does not hold up calls to
// other disks.
pthread_mutex_t disks_mutex = PTHREAD_MUTEX_INITIALIZER;
disk_info *disks = nullptr;  // guarded by disks_mutex

// The mutex no longer protects the record once this returns, so a disk must not be unregistered
// while calls on it may be running.
disk_info *find(const char *name) {
    pthread_mutex_lock(&disks_mutex);
    disk_info *d = disks;
    while (d != nullptr && strcmp(d->name, name) != 0) d = d->next;
    pthread_mutex_unlock(&disks_mutex);
    return d;
}
}  // namespace

int disk_access_register(struct disk_info *disk) {
    if (disk == nullptr || disk->name == nullptr || disk->ops == nullptr) return -EINVAL;
    // find locks disks_mutex itself and the mutex is not recursive, so this has to come before the
    // lock below.
    if (find(disk->name) != nullptr) return -EALREADY;
    pthread_mutex_lock(&disks_mutex);
    disk->next = disks;
    disks = disk;
    pthread_mutex_unlock(&disks_mutex);
    return 0;
}

int disk_access_unregister(struct disk_info *disk) {
    pthread_mutex_lock(&disks_mutex);
    int rc = -EINVAL;
    // p points at the link leading to the record, so removing the head needs no special case.
    for (disk_info **p = &disks; *p != nullptr; p = &(*p)->next) {
        if (*p == disk) {
            *p = disk->next;
            disk->next = nullptr;
            rc = 0;
            break;
        }
    }
    pthread_mutex_unlock(&disks_mutex);
    return rc;
}

int disk_access_init(const char *pdrv) {
    disk_info *d = find(pdrv);
    if (d == nullptr) return -ENODEV;
    // A missing init counts as success, whereas a missing read, write or ioctl gives -ENOTSUP.
    return d->ops->init != nullptr ? d->ops->init(d) : 0;
}

int disk_access_status(const char *pdrv) {
    disk_info *d = find(pdrv);
    if (d == nullptr) return -ENODEV;
    return d->ops->status != nullptr ? d->ops->status(d) : DISK_STATUS_OK;
}

int disk_access_read(const char *pdrv, uint8_t *data_buf, uint32_t start_sector, uint32_t num_sector) {
    disk_info *d = find(pdrv);
    if (d == nullptr) return -ENODEV;
    return d->ops->read != nullptr ? d->ops->read(d, data_buf, start_sector, num_sector) : -ENOTSUP;
}

int disk_access_write(const char *pdrv, const uint8_t *data_buf, uint32_t start_sector, uint32_t num_sector) {
    disk_info *d = find(pdrv);
    if (d == nullptr) return -ENODEV;
    return d->ops->write != nullptr ? d->ops->write(d, data_buf, start_sector, num_sector) : -ENOTSUP;
}

int disk_access_ioctl(const char *pdrv, uint8_t cmd, void *buf) {
    disk_info *d = find(pdrv);
    if (d == nullptr) return -ENODEV;
    return d->ops->ioctl != nullptr ? d->ops->ioctl(d, cmd, buf) : -ENOTSUP;
}
