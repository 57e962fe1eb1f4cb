// The QSPI NOR flash device: contents, NOR programming rules, the image file, fault injection.
#include "sim/devices/nor_flash.h"

#include <errno.h>
#include <fcntl.h>
#include <pthread.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include "rtos/drivers/flash.h"
#include "sim/rtos/sim.h"

namespace {
// Held for every access to the contents, the counters and the fault state inside the driver
// operations, so a program or a whole multi-page erase is not interleaved with a read.
pthread_mutex_t flash_mutex = PTHREAD_MUTEX_INITIALIZER;
uint8_t *contents = nullptr;  // NOR_FLASH_SIZE bytes; mapped from the image file when there is one
int image_fd = -1;
char attached_path[4096];  // the image file attached, empty for host memory
nor_flash_stats stats;
nor_flash_fault fault_kind = nor_flash_fault::none;
// Matched by equality against a count that is incremented first, so 1 names the first operation
// after arming and 0 matches none.
uint64_t fault_at = 0;
uint64_t operations = 0;
bool cut = false;
uint64_t failing_read = 0;  // reads fail from this one on (0: none)
uint64_t reads_since_arm = 0;

const flash_parameters parameters = {1, NOR_FLASH_ERASED};

bool in_range(off_t offset, size_t len) {
    // The offset is checked before it is subtracted, so the unsigned difference cannot wrap. At
    // offset 8388600 a length of 8 passes and 9 fails; a zero length at the very end passes.
    return offset >= 0 && (size_t)offset <= NOR_FLASH_SIZE && len <= NOR_FLASH_SIZE - (size_t)offset;
}

// Counts an operation and answers what the armed fault does to it.
nor_flash_fault next_operation() {
    operations++;
    if (fault_kind != nor_flash_fault::none && operations == fault_at) {
        nor_flash_fault kind = fault_kind;
        // A failure fires once and disarms itself. The cut kinds stay set, but the callers then
        // set `cut`, which stops further operations from being counted until power-up.
        if (kind == nor_flash_fault::fail) fault_kind = nor_flash_fault::none;
        return kind;
    }
    return nor_flash_fault::none;
}

int read_op(const struct device *, off_t offset, void *data, size_t len) {
    if (!in_range(offset, len)) return -EINVAL;
    pthread_mutex_lock(&flash_mutex);
    int rc = 0;
    // The tests run left to right, so reads refused by a cut are not counted. With failing_read at
    // 3, two reads succeed and the third and all later ones fail.
    if (cut || contents == nullptr || (failing_read != 0 && ++reads_since_arm >= failing_read)) {
        rc = -EIO;
    } else {
        memcpy(data, contents + offset, len);
        stats.reads++;
        stats.read_bytes += len;
    }
    pthread_mutex_unlock(&flash_mutex);
    return rc;
}

int write_op(const struct device *, off_t offset, const void *data, size_t len) {
    if (!in_range(offset, len)) return -EINVAL;
    pthread_mutex_lock(&flash_mutex);
    int rc = 0;
    if (cut || contents == nullptr) {
        rc = -EIO;
    } else {
        // Counted only when the chip is powered and attached. A zero-length write still uses up
        // one operation.
        nor_flash_fault f = next_operation();
        size_t n = len;
        if (f == nor_flash_fault::fail) {
            rc = -EIO;
            n = 0;
        } else if (f == nor_flash_fault::cut_during) {
            // Rounds down: a 5-byte write programs 2 bytes, and a 1-byte write programs none and
            // leaves the counters alone.
            n = len / 2;
        }
        const uint8_t *src = (const uint8_t *)data;
        // The AND gives the NOR rule that programming can only clear bits: writing 0x3C over 0xF0
        // leaves 0x30.
        for (size_t i = 0; i < n; i++) contents[offset + i] &= src[i];
        if (n > 0) {
            stats.programs++;
            stats.programmed_bytes += n;
        }
        if (f == nor_flash_fault::cut_after || f == nor_flash_fault::cut_during) {
            cut = true;
            // A cut after the write still reports success, because all the data went in; the
            // caller learns of the cut from its next access.
            rc = f == nor_flash_fault::cut_during ? -EIO : 0;
        }
    }
    pthread_mutex_unlock(&flash_mutex);
    return rc;
}

// Erases page by page under one lock and stops at the first error, leaving the pages already done
// erased. A zero size returns 0 without touching anything.
int erase_op(const struct device *, off_t offset, size_t size) {
    if (!in_range(offset, size) || offset % NOR_FLASH_PAGE_SIZE != 0 || size % NOR_FLASH_PAGE_SIZE != 0) {
        return -EINVAL;
    }
    pthread_mutex_lock(&flash_mutex);
    int rc = 0;
    for (size_t done = 0; done < size && rc == 0; done += NOR_FLASH_PAGE_SIZE) {
        if (cut || contents == nullptr) {
            rc = -EIO;
            break;
        }
        uint8_t *page = contents + offset + done;
        // Each page counts as an operation of its own. With the fault on operation 2, a 12288-byte
        // erase completes its first page, faults on the second and never reaches the third.
        nor_flash_fault f = next_operation();
        if (f == nor_flash_fault::fail) {
            rc = -EIO;
            break;
        }
        // The OR below can only raise bits, as an erase does, and the page is not added to the
        // erase count.
        if (f == nor_flash_fault::cut_during) {
            // An interrupted erase leaves the page neither old nor erased: some bits set, some not.
            for (size_t i = 0; i < NOR_FLASH_PAGE_SIZE; i++) page[i] |= (uint8_t)(0x5A ^ (i * 37));
            cut = true;
            rc = -EIO;
            break;
        }
        memset(page, NOR_FLASH_ERASED, NOR_FLASH_PAGE_SIZE);
        stats.erases++;
        // The call returns 0 only if this was the last page; otherwise the next pass sees the cut
        // and returns -EIO.
        if (f == nor_flash_fault::cut_after) cut = true;
    }
    pthread_mutex_unlock(&flash_mutex);
    return rc;
}

const flash_parameters *get_parameters_op(const struct device *) { return &parameters; }
size_t get_page_count_op(const struct device *) { return NOR_FLASH_SIZE / NOR_FLASH_PAGE_SIZE; }

int get_page_info_by_idx_op(const struct device *, uint32_t index, struct flash_pages_info *info) {
    // Valid indexes run from 0 to 2047; the last page starts at 8384512.
    if (index >= NOR_FLASH_SIZE / NOR_FLASH_PAGE_SIZE) return -EINVAL;
    info->index = index;
    info->size = NOR_FLASH_PAGE_SIZE;
    info->start_offset = (off_t)index * NOR_FLASH_PAGE_SIZE;
    return 0;
}

const flash_driver_api nor_api = {
    read_op, write_op, erase_op, get_parameters_op, get_page_count_op, get_page_info_by_idx_op};

bool nor_ready(const struct device *) { return contents != nullptr; }

void sync_on_power_off() { nor_flash_sync(); }
}  // namespace

const struct device nor_flash_device = {"mx25r6435f@0", &nor_api, nullptr, nor_ready};

// Sets `contents` only on success, so a failed attach can be tried again. Once attached, the same
// path (or null again for host memory) is accepted as a no-op.
int nor_flash_attach(const char *image_path) {
    pthread_mutex_lock(&flash_mutex);
    int rc = 0;
    if (contents != nullptr) {
        // The chip is already attached; asking for another image is a mistake, not a second chip.
        bool same = (image_path == nullptr) == (attached_path[0] == '\0')
                    && (image_path == nullptr || strncmp(image_path, attached_path, sizeof attached_path) == 0);
        pthread_mutex_unlock(&flash_mutex);
        return same ? 0 : -EBUSY;
    }
    if (image_path == nullptr) {
        // Host memory: the chip's own storage, not the board's RAM.
        contents = (uint8_t *)malloc(NOR_FLASH_SIZE);
        memset(contents, NOR_FLASH_ERASED, NOR_FLASH_SIZE);
    } else {
        int fd = open(image_path, O_RDWR | O_CREAT | O_CLOEXEC, 0644);
        struct stat st;
        if (fd < 0 || fstat(fd, &st) != 0) {
            rc = -errno;
        } else if (st.st_size != 0 && (size_t)st.st_size != NOR_FLASH_SIZE) {
            rc = -EINVAL;  // not an image of this chip
        } else {
            bool blank = st.st_size == 0;
            // Growing the empty file fills it with zeros, which would read as fully programmed
            // flash, hence the fill with 0xFF once it is mapped.
            if (blank && ftruncate(fd, NOR_FLASH_SIZE) != 0) rc = -errno;
            // The shared mapping makes programs and erases through `contents` change the file
            // itself.
            void *map = rc == 0 ? mmap(nullptr, NOR_FLASH_SIZE, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0) : MAP_FAILED;
            if (map == MAP_FAILED) {
                if (rc == 0) rc = -errno;
            } else {
                contents = (uint8_t *)map;
                if (blank) memset(contents, NOR_FLASH_ERASED, NOR_FLASH_SIZE);
                image_fd = fd;
                // The descriptor now belongs to image_fd; clearing the local one keeps the close
                // below for the failure paths.
                fd = -1;
                snprintf(attached_path, sizeof attached_path, "%s", image_path);
            }
        }
        if (fd >= 0) close(fd);
    }
    pthread_mutex_unlock(&flash_mutex);
    // Reached only by the call that attached the chip, since repeat calls return earlier, so the
    // hook is registered once.
    if (rc == 0) sim_on_power_off(sync_on_power_off);
    return rc;
}

void nor_flash_sync(void) {
    pthread_mutex_lock(&flash_mutex);
    // Blocks until the pages are written out. With host memory image_fd stays -1 and nothing
    // happens.
    if (image_fd >= 0 && contents != nullptr) msync(contents, NOR_FLASH_SIZE, MS_SYNC);
    pthread_mutex_unlock(&flash_mutex);
}

uint8_t *nor_flash_contents(void) { return contents; }

nor_flash_stats nor_flash_get_stats(void) {
    pthread_mutex_lock(&flash_mutex);
    nor_flash_stats s = stats;
    pthread_mutex_unlock(&flash_mutex);
    return s;
}

void nor_flash_reset_stats(void) {
    pthread_mutex_lock(&flash_mutex);
    stats = nor_flash_stats{};
    pthread_mutex_unlock(&flash_mutex);
}

void nor_flash_arm_fault(nor_flash_fault kind, uint64_t operation) {
    pthread_mutex_lock(&flash_mutex);
    fault_kind = kind;
    fault_at = operation;
    // Restarting the count makes `operation` relative to this call.
    operations = 0;
    pthread_mutex_unlock(&flash_mutex);
}

void nor_flash_fail_reads_from(uint64_t read) {
    pthread_mutex_lock(&flash_mutex);
    failing_read = read;
    reads_since_arm = 0;
    pthread_mutex_unlock(&flash_mutex);
}

bool nor_flash_power_cut(void) { return cut; }

void nor_flash_power_up(void) {
    pthread_mutex_lock(&flash_mutex);
    cut = false;
    fault_kind = nor_flash_fault::none;
    operations = 0;
    // Zero alone disarms the read fault; its counter is reset at the next arming. The traffic
    // statistics are kept.
    failing_read = 0;
    pthread_mutex_unlock(&flash_mutex);
}

uint64_t nor_flash_operations(void) { return operations; }
