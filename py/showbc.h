// The disassembler: a readable listing of compiled code, for developers (`ondrel dis`) and tests.
//
// For each raw code, depth first in child order:
//
//   code <name> in <file>
//     prelude: <hex bytes of signature, size header, name, argument names, line table, cells>
//     n_state 3, n_exc_stack 0, flags 0x00, pos 1, kwonly 0, defaults 0
//     arguments: a b
//     cells: 0
//     line 1
//       0000  b0           LOAD_FAST_MULTI 0
//       0001  63           RETURN_VALUE
//
// Each instruction line has the byte offset from the first instruction, the instruction's bytes in hex and
// its decoded form; `line N` marks where the line-number table moves to source line N.
#pragma once

#include "py/emitglue.h"
#include "py/hvprint.h"

void hv_raw_code_print(const hv_print_t *print, const hv_raw_code_t *rc, const hv_module_constants_t *consts);
