// The board module: the board's names for its pins (in the board table's order, which printing a pin
// follows) and the functions handing out the device tree's buses. The table is the board's own
// (ports/zephyr-ondrel/boards/<board>/).
#pragma once

#include "py/objdict.h"

extern const hv_obj_dict_t board_module_globals;
