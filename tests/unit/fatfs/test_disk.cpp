// File-backed disk and its operations for the FAT engine tests.
#include "tests/unit/fatfs/test_disk.h"

#include <fcntl.h>
#include <string.h>
#include <unistd.h>

#include <algorithm>

#include "lib/fatfs/diskio.h"
#include "tests/unit/fatfs/fixed_disk_ioctl.h"

// An image file stands in for a disk: the engine calls the operations in a table, and each one
// gets back its TestDisk through the drv pointer that attach stored. Transfers are checked against
// the sector count set by open, then counted and passed to the file at sector * 512. The locking
// flag selects the table, so it must be set before attach, and the TestDisk must outlive the
// volume's use of it.
bool TestDisk::open(const std::string &path, uint64_t bytes, bool create) {
    close();
    fd = ::open(path.c_str(), O_RDWR | (create ? O_CREAT | O_TRUNC : 0), 0644);
    if (fd < 0) return false;
    if (create && ftruncate(fd, (off_t)bytes) != 0) return false;
    if (!create) bytes = (uint64_t)lseek(fd, 0, SEEK_END);
    sectors = (uint32_t)(bytes / 512);
    return true;
}

void TestDisk::close() {
    if (fd >= 0) ::close(fd);
    fd = -1;
}

namespace {

TestDisk *disk_of(void *drv) { return (TestDisk *)drv; }

// The holder is atomic because this check may run on a thread that does not have the mutex.
void note_access(TestDisk *d) {
    if (d->locking && d->holder.load() != std::this_thread::get_id()) d->unlocked_access++;
}

DRESULT disk_read(void *drv, BYTE *buff, LBA_t sector, UINT count) {
    TestDisk *d = disk_of(drv);
    if (!d) return RES_PARERR;
    // The sum is made in 64 bits so that a sector near the 32-bit limit cannot wrap round and
    // pass.
    if ((uint64_t)sector + count > d->sectors) return RES_ERROR;
    note_access(d);
    d->reads++;
    ssize_t n = pread(d->fd, buff, (size_t)count * 512, (off_t)sector * 512);
    return n == (ssize_t)count * 512 ? RES_OK : RES_ERROR;
}

DRESULT disk_write(void *drv, const BYTE *buff, LBA_t sector, UINT count) {
    TestDisk *d = disk_of(drv);
    if (!d) return RES_PARERR;
    if (d->write_protected) return RES_WRPRT;
    if ((uint64_t)sector + count > d->sectors) return RES_ERROR;
    // Counts calls, not sectors: with a limit of 2 the first two writes succeed and the third
    // fails. A refused write is not counted, so later ones fail too.
    if (d->fail_writes_after >= 0 && d->writes >= d->fail_writes_after) return RES_ERROR;
    note_access(d);
    d->writes++;
    ssize_t n = pwrite(d->fd, buff, (size_t)count * 512, (off_t)sector * 512);
    return n == (ssize_t)count * 512 ? RES_OK : RES_ERROR;
}

DRESULT disk_ioctl(void *drv, BYTE cmd, void *buff) {
    TestDisk *d = disk_of(drv);
    if (!d) return RES_PARERR;
    return fixed_disk_ioctl(cmd, buff, d->sectors, d->write_protected ? STA_PROTECT : 0);
}

// Fixed values keep timestamps and volume ids independent of the clock.
DWORD get_fattime(void *) { return 0x49218571; }
DWORD make_volid(void *) { return 0x1234ABCD; }

const FF_DISK_OPS test_disk_ops = {disk_read, disk_write, disk_ioctl, get_fattime, make_volid, nullptr, nullptr};

// A call of the engine that takes the lock again while holding it shows in `deepest`.
void disk_lock(void *drv) {
    TestDisk *d = disk_of(drv);
    // A thread that already holds the mutex skips locking it, as std::mutex is not recursive; the
    // nested call then raises depth to 2 instead of hanging. Depth and deepest change only under
    // the mutex.
    if (d->holder.load() != std::this_thread::get_id()) d->lock.lock();
    d->holder = std::this_thread::get_id();
    d->deepest = std::max(d->deepest, ++d->depth);
}
void disk_unlock(void *drv) {
    TestDisk *d = disk_of(drv);
    if (--d->depth > 0) return;
    // Cleared before unlocking, since afterwards it could erase the id that the next holder has
    // just stored.
    d->holder = std::thread::id();
    d->lock.unlock();
}
const FF_DISK_OPS locking_disk_ops = {
    disk_read, disk_write, disk_ioctl, get_fattime, make_volid, disk_lock, disk_unlock};

}  // namespace

void TestDisk::attach(FATFS &fs) {
    fs.disk = locking ? &locking_disk_ops : &test_disk_ops;
    fs.drv = this;
}
