// The Bluetooth radio options of the commands that power up a board: --radio DIR (the medium's folder,
// default $ONDREL_HOME/radio, shared by every board of the user), --ble-distance M (the board's distance
// from the others, default 1 m) and --ble-address (a static random address instead of the one that comes
// from the flash image, or with no image kept a fresh one per run).
#pragma once

#include "sim/host/wiring.h"
#include "sim/rtos/sim.h"

// The options' lines of a command's usage text.
#define RADIO_OPTIONS_USAGE \
    "  --radio DIR     the Bluetooth radio medium shared with other boards (default ~/.ondrel/radio)\n" \
    "  --ble-distance M  this board's distance from the others in metres (default 1; sets the RSSI they see)\n" \
    "  --ble-address AA:BB:CC:DD:EE:FF  the board's static random address (first byte c0 to ff; default: from\n" \
    "                  the flash image, or a fresh one per run without a kept image)\n"

// Sets the default medium folder.
void radio_options_defaults(sim_board_options &out);
// When argv[*i] is one of the options, takes it and its value (advancing *i) into `out` and answers 1;
// answers 0 for another argument; -1 (after printing why) for a bad or missing value.
int parse_radio_option(int argc, char **argv, int *i, sim_board_options &out);
// Takes the wiring file's [ble] distance unless --ble-distance gave one.
void radio_options_apply_wiring(const wiring &w, sim_board_options &out);
