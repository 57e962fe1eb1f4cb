// digitalio.DriveMode values.
#pragma once

// Selects how an output pin is driven, with push-pull as zero.
typedef enum {
    DRIVE_MODE_PUSH_PULL = 0,
    DRIVE_MODE_OPEN_DRAIN = 1,
} digitalio_drive_mode_t;
