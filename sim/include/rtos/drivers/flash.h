// Flash driver interface. Offsets are bytes from the start of the device.
// Results: 0 on success, a negative errno on failure (-EINVAL out of range, -EIO device fault).
#pragma once

#include <stddef.h>
#include <stdint.h>
#include <sys/types.h>

#include "rtos/device.h"

struct flash_pages_info {
    off_t start_offset;
    size_t size;
    uint32_t index;
};

struct flash_parameters {
    size_t write_block_size;
    uint8_t erase_value;
};

// Operations of a flash driver; every flash device's `api` points to one of these.
struct flash_driver_api {
    int (*read)(const struct device *dev, off_t offset, void *data, size_t len);
    // Programming only clears bits: the stored byte becomes old AND new.
    int (*write)(const struct device *dev, off_t offset, const void *data, size_t len);
    // Sets whole pages to the erase value; offset and size must be page aligned.
    int (*erase)(const struct device *dev, off_t offset, size_t size);
    const struct flash_parameters *(*get_parameters)(const struct device *dev);
    size_t (*get_page_count)(const struct device *dev);
    int (*get_page_info_by_idx)(const struct device *dev, uint32_t index, struct flash_pages_info *info);
};

int flash_read(const struct device *dev, off_t offset, void *data, size_t len);
int flash_write(const struct device *dev, off_t offset, const void *data, size_t len);
int flash_erase(const struct device *dev, off_t offset, size_t size);
const struct flash_parameters *flash_get_parameters(const struct device *dev);
size_t flash_get_page_count(const struct device *dev);
int flash_get_page_info_by_idx(const struct device *dev, uint32_t index, struct flash_pages_info *info);
int flash_get_page_info_by_offs(const struct device *dev, off_t offset, struct flash_pages_info *info);
