// The firmware's version and the board's identity.
#pragma once

#define ONDREL_FIRMWARE_VERSION "0.1.0"
#define ONDREL_FIRMWARE_VERSION_NUMBERS 0, 1, 0
