// The board module, over the board's table.
#include "shared-bindings/board/__init__.h"

#include "py/objmodule.h"

HV_DEFINE_BUILTIN_MODULE(hv_module_board, board_module_globals);
HV_REGISTER_MODULE(board, hv_module_board);
