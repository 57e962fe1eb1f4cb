// The .hvb verifier: checks each code block of a compiled-module file before the loader lets it run, so that
// the virtual machine, which trusts its code, never reads or writes outside its frame and tables.
//
// It refuses, with ValueError "incompatible .hvb file", a block whose prelude runs past the block, an index
// outside the string, constant or child table, an instruction that runs past the block or is no opcode, a
// jump that does not land on an instruction, a local slot outside the frame's locals, a value stack that can
// run below its bottom or above the frame's bound, exception blocks deeper than the signature allows,
// control that runs off the end of the code, and a cell operation on a slot that holds no cell (or a plain
// write to one that does, a closure whose cells are not loaded just before it, a child whose `*` parameters
// its maker does not fill). Every path through a block is followed with the exact stack depth, the kind of
// value in each slot and the exact exception blocks (the typed path check in hvb_verify.cpp): a block is
// also refused where paths meet with different depths or blocks, where an instruction would take a slot of a
// kind the machine does not expect there (a finally or with marker, the raw slots of a for loop's iterator,
// the null word, a collection that is not the comprehension's, a keyword name that is not a string, defaults
// that are not a tuple and a dict), where code inside an exception block reaches below the stack the block
// was set up over, where a return or an unwind jump could not enter or leave its finally and with blocks as
// the machine does it, and where a block that is not a generator's yields.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "py/bc.h"
#include "py/bc0.h"
#include "py/emitglue.h"

// The module's tables as far as the loader has filled them when it checks a code block.
typedef struct hv_hvb_tables_t {
    const uint16_t *qstr_table;  // n_qstr strings, all loaded
    size_t n_qstr;
    size_t n_obj;  // constants
} hv_hvb_tables_t;

// Checks the code block `code[0..len)` whose children (already checked) are children[0..n_children).
// Returns when the block may run; raises ValueError "incompatible .hvb file" when it may not, MemoryError
// when the check's own records do not fit. It frees its records when it returns; after a refusal they are
// left to the collector.
void hv_hvb_verify_code(
    const hv_hvb_tables_t *tables, const uint8_t *code, size_t len, hv_raw_code_t *const *children, size_t n_children);

// Raises ValueError "incompatible .hvb file": the one answer to a refused file, from the loader too.
[[noreturn]] void hv_hvb_incompatible();

// Checked decoding of a code block's prelude: false unless every part lies inside `len` bytes and the frame's
// slot count fits its 16 bits.
inline bool hv_persistent_decode_prelude(const uint8_t *code, size_t len, hv_bytecode_prelude_t *prelude) {
    return hv_bytecode_read_prelude<true>(code, len, prelude) && prelude->n_state <= 0xffff;
}

// Checked decoding of the instruction at `pos` of `code[0..len)`: false when it is no opcode, runs past `len`,
// has a var-uint longer than four bytes, a small integer that does not fit, or a jump outside 0..len.
inline bool hv_bc_decode_insn(const uint8_t *code, size_t len, size_t pos, hv_bc_insn_t *insn) {
    return hv_bc_read_insn<true>(code, len, pos, insn);
}
