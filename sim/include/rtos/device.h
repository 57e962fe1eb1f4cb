// Devices of the simulated board: a name, an operations table and private state.
#pragma once

#include <stdbool.h>

struct device {
    const char *name;
    const void *api;                          // operations table of the device's driver class; null when it has none
    void *data;                               // driver state
    bool (*ready)(const struct device *dev);  // null: always ready
};

bool device_is_ready(const struct device *dev);
// Looks a device up by name; null when the board has none of that name.
const struct device *device_get_binding(const char *name);
