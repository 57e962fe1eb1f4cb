// The board's devices: the device registry, the generic flash driver calls, the flash map.
#include <errno.h>
#include <stdlib.h>
#include <string.h>

#include "rtos/board.h"
#include "rtos/drivers/flash.h"
#include "rtos/storage/flash_map.h"
#include "sim/devices/nor_flash.h"

// ---- The application core's internal flash: holds the firmware image; the drive never uses it. ----
namespace {
constexpr size_t internal_size = 1024 * 1024;
constexpr size_t internal_page = 4096;
// The buffer is made on the first call and kept for the life of the process. A local static's
// initialiser runs once even when threads race to it. It is filled with 0xFF, so flash that was
// never written reads as erased.
uint8_t *internal_contents() {
    // Host memory standing for the chip's code flash.
    static uint8_t *mem = [] {
        uint8_t *m = (uint8_t *)malloc(internal_size);
        memset(m, 0xFF, internal_size);
        return m;
    }();
    return mem;
}
// Testing the offset first keeps the subtraction from wrapping, and no sum of offset and length is
// formed that could overflow. At offset 0xFF000 a length of 0x1000 fits and 0x1001 does not; zero
// bytes at the very end are accepted.
bool internal_in_range(off_t off, size_t len) {
    return off >= 0 && (size_t)off <= internal_size && len <= internal_size - (size_t)off;
}
int internal_read(const struct device *, off_t off, void *data, size_t len) {
    if (!internal_in_range(off, len)) return -EINVAL;
    memcpy(data, internal_contents() + off, len);
    return 0;
}
int internal_write(const struct device *, off_t off, const void *data, size_t len) {
    if (!internal_in_range(off, len)) return -EINVAL;
    // Programming can only clear bits, hence the AND: 0x0F written over 0xFF leaves 0x0F, and 0xF0
    // written on top of that leaves 0x00. Only an erase brings ones back.
    for (size_t i = 0; i < len; i++) internal_contents()[off + i] &= ((const uint8_t *)data)[i];
    return 0;
}
int internal_erase(const struct device *, off_t off, size_t size) {
    // Start and size must both be whole pages, so an erase at 0x1800 is refused rather than
    // rounded. A size of zero passes and changes nothing.
    if (!internal_in_range(off, size) || off % internal_page != 0 || size % internal_page != 0) return -EINVAL;
    memset(internal_contents() + off, 0xFF, size);
    return 0;
}
const flash_parameters internal_params = {4, 0xFF};
const flash_parameters *internal_parameters(const struct device *) { return &internal_params; }
size_t internal_page_count(const struct device *) { return internal_size / internal_page; }
int internal_page_info(const struct device *, uint32_t index, struct flash_pages_info *info) {
    if (index >= internal_size / internal_page) return -EINVAL;
    info->index = index;
    info->size = internal_page;
    info->start_offset = (off_t)index * internal_page;
    return 0;
}
// Filled in by position, so the order has to follow the members of flash_driver_api.
const flash_driver_api internal_api = {
    internal_read, internal_write, internal_erase, internal_parameters, internal_page_count, internal_page_info};
const struct device internal_flash = {"flash-controller@39000", &internal_api, nullptr, nullptr};

// The board's flash map: the boot loader and the firmware image, both in internal flash.
const flash_area areas[] = {
    {0, 0x00000, 0x10000, &internal_flash, "mcuboot"},
    {1, 0x10000, 0xE8000, &internal_flash, "image-0"},
    {2, 0xF8000, 0x08000, &internal_flash, "settings"},
};
constexpr size_t area_count = sizeof areas / sizeof areas[0];

// The search list of device_get_binding: a device left out of it cannot be found by name.
const struct device *const all_devices[] = {&internal_flash, &nor_flash_device};

// Answers null for a null device or one without driver operations, which the calls below turn into
// -ENOTSUP, a null pointer or a count of 0. The cast is unchecked, so the device passed in must be
// a flash device.
const flash_driver_api *flash_api(const struct device *dev) {
    return dev != nullptr ? (const flash_driver_api *)dev->api : nullptr;
}
}  // namespace

const struct device *const board_flash_devices[] = {&nor_flash_device};
const size_t board_flash_device_count = 1;

// A device without a ready hook counts as ready, as the internal flash does.
bool device_is_ready(const struct device *dev) { return dev != nullptr && (dev->ready == nullptr || dev->ready(dev)); }

const struct device *device_get_binding(const char *name) {
    for (const struct device *dev : all_devices) {
        if (strcmp(dev->name, name) == 0) return dev;
    }
    return nullptr;
}

// ---- Generic flash driver calls ----
int flash_read(const struct device *dev, off_t offset, void *data, size_t len) {
    const flash_driver_api *api = flash_api(dev);
    return api != nullptr ? api->read(dev, offset, data, len) : -ENOTSUP;
}
int flash_write(const struct device *dev, off_t offset, const void *data, size_t len) {
    const flash_driver_api *api = flash_api(dev);
    return api != nullptr ? api->write(dev, offset, data, len) : -ENOTSUP;
}
int flash_erase(const struct device *dev, off_t offset, size_t size) {
    const flash_driver_api *api = flash_api(dev);
    return api != nullptr ? api->erase(dev, offset, size) : -ENOTSUP;
}
const struct flash_parameters *flash_get_parameters(const struct device *dev) {
    const flash_driver_api *api = flash_api(dev);
    return api != nullptr ? api->get_parameters(dev) : nullptr;
}
size_t flash_get_page_count(const struct device *dev) {
    const flash_driver_api *api = flash_api(dev);
    return api != nullptr ? api->get_page_count(dev) : 0;
}
int flash_get_page_info_by_idx(const struct device *dev, uint32_t index, struct flash_pages_info *info) {
    const flash_driver_api *api = flash_api(dev);
    return api != nullptr ? api->get_page_info_by_idx(dev, index, info) : -ENOTSUP;
}
// On success `info` describes the page holding `offset`: for 0x1234 in the internal flash, page 1,
// which starts at 0x1000. A negative offset or one past the last page gives -EINVAL, with `info`
// left at the last page looked at.
int flash_get_page_info_by_offs(const struct device *dev, off_t offset, struct flash_pages_info *info) {
    const flash_driver_api *api = flash_api(dev);
    if (api == nullptr) return -ENOTSUP;
    // Pages may differ in size, so walk them.
    size_t count = api->get_page_count(dev);
    for (uint32_t i = 0; i < count; i++) {
        if (api->get_page_info_by_idx(dev, i, info) != 0) return -EINVAL;
        if (offset >= info->start_offset && offset < info->start_offset + (off_t)info->size) return 0;
    }
    return -EINVAL;
}

// ---- Flash map ----
void flash_area_foreach(flash_area_cb_t cb, void *user_data) {
    for (const flash_area &fa : areas) cb(&fa, user_data);
}

const char *flash_area_label(const struct flash_area *fa) { return fa->fa_label; }
const struct device *flash_area_get_device(const struct flash_area *fa) { return fa->fa_dev; }

// Hands out a pointer into the constant table, so there is nothing to release and flash_area_close
// is empty. An unknown id leaves *fa untouched.
int flash_area_open(uint8_t id, const struct flash_area **fa) {
    for (const flash_area &a : areas) {
        if (a.fa_id == id) {
            *fa = &a;
            return 0;
        }
    }
    return -ENOENT;
}

void flash_area_close(const struct flash_area *) {}

// `count` holds the capacity of `sectors` on entry and the number filled in on success. On an
// error it keeps its old value, though some entries may already be written. The 0x8000 bytes of
// "settings" give 8 sectors of 4096 bytes.
int flash_area_get_sectors(int id, uint32_t *count, struct flash_sector *sectors) {
    const flash_area *fa = nullptr;
    for (const flash_area &a : areas) {
        if (a.fa_id == id) fa = &a;
    }
    if (fa == nullptr) return -EINVAL;
    uint32_t max = *count, n = 0;
    for (off_t off = 0; off < (off_t)fa->fa_size;) {
        flash_pages_info info;
        if (flash_get_page_info_by_offs(fa->fa_dev, fa->fa_off + off, &info) != 0) return -EINVAL;
        // Checked only when another sector is due, so an array of exactly the right size succeeds.
        if (n == max) return -ENOMEM;
        // Relative to the start of the area, as the flash_area_* calls expect, not to the device.
        sectors[n].fs_off = off;
        sectors[n].fs_size = info.size;
        n++;
        off += (off_t)info.size;
    }
    *count = n;
    return 0;
}

// Bounds a request to its own area, so it cannot spill into the neighbouring one that the device's
// own range check would allow.
static bool area_range(const struct flash_area *fa, off_t off, size_t len) {
    return off >= 0 && (size_t)off <= fa->fa_size && len <= fa->fa_size - (size_t)off;
}

int flash_area_read(const struct flash_area *fa, off_t off, void *dst, size_t len) {
    if (!area_range(fa, off, len)) return -EINVAL;
    // Area offsets become device offsets here: 0x100 in "image-0" is read at 0x10100.
    return flash_read(fa->fa_dev, fa->fa_off + off, dst, len);
}
int flash_area_write(const struct flash_area *fa, off_t off, const void *src, size_t len) {
    if (!area_range(fa, off, len)) return -EINVAL;
    return flash_write(fa->fa_dev, fa->fa_off + off, src, len);
}
int flash_area_erase(const struct flash_area *fa, off_t off, size_t len) {
    if (!area_range(fa, off, len)) return -EINVAL;
    // Page alignment is left to the driver, which sees the device offset. The areas in the table
    // start on page boundaries, so an aligned offset within the area stays aligned.
    return flash_erase(fa->fa_dev, fa->fa_off + off, len);
}
