// digitalio.Pull values (no pull is None in Python).
#pragma once

typedef enum {
    PULL_NONE = 0,
    PULL_UP = 1,
    PULL_DOWN = 2,
} digitalio_pull_t;
