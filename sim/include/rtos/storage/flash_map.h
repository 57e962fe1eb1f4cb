// The flash map: labelled areas of flash devices that the board's layout defines.
// On this board no area covers the external QSPI chip; the drive builds its own region over it.
#pragma once

#include <stddef.h>
#include <stdint.h>
#include <sys/types.h>

#include "rtos/device.h"

struct flash_area {
    uint8_t fa_id;
    off_t fa_off;
    size_t fa_size;
    const struct device *fa_dev;
    const char *fa_label;  // null when the area has no label
};

struct flash_sector {
    off_t fs_off;
    size_t fs_size;
};

typedef void (*flash_area_cb_t)(const struct flash_area *fa, void *user_data);
void flash_area_foreach(flash_area_cb_t cb, void *user_data);
const char *flash_area_label(const struct flash_area *fa);
const struct device *flash_area_get_device(const struct flash_area *fa);
// Fills at most *count sectors of area `id`; *count becomes the number filled. -ENOMEM if more exist, -EINVAL for no such area.
int flash_area_get_sectors(int id, uint32_t *count, struct flash_sector *sectors);
int flash_area_open(uint8_t id, const struct flash_area **fa);
void flash_area_close(const struct flash_area *fa);
// Area-relative access; out-of-area ranges answer -EINVAL.
int flash_area_read(const struct flash_area *fa, off_t off, void *dst, size_t len);
int flash_area_write(const struct flash_area *fa, off_t off, const void *src, size_t len);
int flash_area_erase(const struct flash_area *fa, off_t off, size_t len);
