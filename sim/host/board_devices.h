// The `ondrel` command's options for the board's devices: --wiring FILE and --control PATH, shared by
// `ondrel boot` and `ondrel run`.
#pragma once

#include "sim/host/wiring.h"

struct board_devices_options {
    const char *wiring_file = nullptr;   // null: the bare DK
    const char *control_path = nullptr;  // null: no control socket
    // The path is the default one, not asked for: when it cannot be served the board goes on without a
    // control socket (another board on the same home has it) instead of refusing to power up.
    bool control_path_is_default = false;
    bool wait_for_control = false;  // power up only once a client has connected
};

// Reads the wiring file (before power-up); prints "ondrel: FILE:LINE: reason" and answers false when it
// is refused.
bool board_devices_read(const board_devices_options &options, wiring &out);
// Attaches the parts and starts the control socket (waiting for a client when asked); prints why and
// answers false when the socket cannot be served.
bool board_devices_start(const board_devices_options &options, const wiring &w);
