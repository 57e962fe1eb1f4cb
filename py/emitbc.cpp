// The bytecode emitter; see py/emit.h for the passes and py/emitglue.h for the code block layout.
//
// Jump sizing. The stack-size pass writes every jump in its long form. From the code-size pass on, a jump
// is short when its distance allows it: backward jumps know their exact distance (the label was assigned in
// this pass); forward jumps use the distance they had in the previous pass, which bounds the distance now
// because code only ever shrinks between passes. A jump that was short stays short. The previous pass's
// choice is kept per jump (jump_short), which also gives the exact previous-pass position of every jump
// (jump_saved counts the bytes saved so far in this pass), so the estimate never overshoots and the code
// never grows from one pass to the next. Emit passes repeat until the prelude and the bytecode keep their
// size.
#include "py/emit.h"

#include "py/bc0.h"
#include "py/runtime.h"

// Bounds a single request to the two write allocators: when they hand out dummy_data, the caller
// still stores its full number of bytes there.
static constexpr size_t DUMMY_DATA_SIZE = 16;  // longer than any single write (opcode + var-uint + byte)
// Each unstable emit pass shrinks the code, so the passes end; this bound only guards against a fault.
static constexpr int MAX_EMIT_PASSES = 1 << 16;

// State of one emitter, reused for scope after scope. The start of a pass resets the running
// counters, while label offsets, jump choices and reserved sizes are carried over, because a pass
// takes its estimates from the pass before it.
struct emit_t {
    pass_kind_t pass;
    bool suppress;  // after an unconditional jump/return/raise: unreachable until the next label
    // Set by the return operation after its opcode is written. Outside the scope pass, a stack
    // adjustment or a label clears it again, except for adjustments made through
    // hv_emit_bc_adjust_stack_size.
    bool last_emit_was_return_value;
    bool overflow;  // a long jump's offset did not fit 15 bits
    bool grew;      // a write did not fit the allocated block (another emit pass follows)
    // Current depth of the value stack at this point of the code. The highest value reached is
    // kept in scope->stack_size.
    int stack_size;
    int emit_passes;

    hv_emit_common_t *emit_common;
    scope_t *scope;

    // Bytecode offset and line number at which the last line-table entry was written. The next
    // entry stores the differences to these two.
    size_t last_source_line_offset;
    size_t last_source_line;

    size_t max_num_labels;
    size_t *label_offsets;  // bytecode offset per label; (size_t)-1 while unassigned

    size_t code_info_offset;      // prelude bytes written in this pass
    size_t code_info_size;        // prelude bytes reserved (from the previous pass)
    size_t code_info_info_start;  // where the name starts
    size_t bytecode_offset;
    size_t bytecode_size;
    // One block holds the prelude followed directly by the bytecode. code_alloc is its capacity
    // and may exceed what the latest pass used.
    uint8_t *code_base;
    size_t code_alloc;

    size_t n_info;  // from the previous pass, for the size header
    size_t n_cell;
    // Compared with the counts found at the end of the pass. A header of the right length can
    // still hold outdated numbers, so comparing sizes alone would not be enough.
    size_t header_n_info;  // values written into this pass's size header
    size_t header_n_cell;

    size_t num_jumps;  // counted in the stack-size pass
    size_t jump_index;
    size_t jump_saved;
    // Capacity of jump_short. It grows when a scope has more jumps than the ones before it, and is
    // not reduced for smaller scopes.
    size_t jump_alloc;
    uint8_t *jump_short;  // 1 when the jump was short in the previous pass

    // Target for writes whose bytes are not kept: sizing passes, unreachable code, and writes
    // beyond the reserved block. Callers can therefore store through the returned pointer without
    // checking the pass.
    uint8_t dummy_data[DUMMY_DATA_SIZE];
};

// Code the format cannot express (a count beyond its field): the same error as a jump that does not fit.
[[noreturn]] static void emit_overflow(void) { hv_raise_RuntimeError(HV_ERROR_TEXT("bytecode overflow")); }

emit_t *emit_bc_new(hv_emit_common_t *emit_common) {
    emit_t *emit = m_new_obj(emit_t);
    emit->emit_common = emit_common;
    return emit;
}

// Must run before the stack-size pass, which fills the array with the unassigned marker. Labels
// are then plain indices below max_num_labels.
void emit_bc_set_max_num_labels(emit_t *emit, size_t max_num_labels) {
    emit->max_num_labels = max_num_labels;
    emit->label_offsets = m_new(size_t, max_num_labels);
}

void emit_bc_free(emit_t *emit) {
    m_del(size_t, emit->label_offsets, emit->max_num_labels);
    m_del(uint8_t, emit->jump_short, emit->jump_alloc);
    m_del_obj(emit_t, emit);
}

// ---- Writing ----

static uint8_t *emit_get_cur_to_write_code_info(emit_t *emit, size_t num_bytes) {
    // No block is reserved for this scope before the emit pass, so the bytes are just counted.
    if (emit->pass < HV_PASS_EMIT) {
        emit->code_info_offset += num_bytes;
        return emit->dummy_data;
    }
    // The bytecode starts right after the reserved prelude, so a longer prelude would overwrite
    // it. The offset still advances, which leaves the true size for hv_emit_bc_end_pass to reserve
    // for the next pass.
    if (emit->code_info_offset + num_bytes > emit->code_info_size) {
        emit->grew = true;
        emit->code_info_offset += num_bytes;
        return emit->dummy_data;
    }
    uint8_t *c = emit->code_base + emit->code_info_offset;
    emit->code_info_offset += num_bytes;
    return c;
}

static uint8_t *emit_get_cur_to_write_bytecode(emit_t *emit, size_t num_bytes) {
    // Unreachable code takes no space: the offset stays put, so labels and line entries after it
    // see no gap.
    if (emit->suppress) {
        return emit->dummy_data;
    }
    // As in the prelude, bytes that do not fit are still counted, so the final offset is the size
    // that the next pass needs.
    if (emit->pass < HV_PASS_EMIT || emit->bytecode_offset + num_bytes > emit->bytecode_size) {
        if (emit->pass == HV_PASS_EMIT) {
            emit->grew = true;
        }
        emit->bytecode_offset += num_bytes;
        return emit->dummy_data;
    }
    // The base is the reserved prelude size, not the amount of prelude written so far, because
    // line entries are still being added to the prelude while bytecode is emitted.
    uint8_t *c = emit->code_base + emit->code_info_size + emit->bytecode_offset;
    emit->bytecode_offset += num_bytes;
    return c;
}

// Lets emit_write_uint send the same encoding to either the prelude or the bytecode.
typedef uint8_t *(*emit_allocator_t)(emit_t *emit, size_t num_bytes);

// Writes 7-bit groups, most significant first, with the top bit set on all but the last byte. For
// example, 300 is 2 * 128 + 44 and becomes 0x82 0x2c.
static void emit_write_uint(emit_t *emit, emit_allocator_t allocator, hv_uint_t val) {
    // Rounded up to whole groups: a 64-bit value needs (64 + 6) / 7 = 10 bytes.
    uint8_t buf[(sizeof(hv_uint_t) * 8 + 6) / 7];
    uint8_t *p = buf + sizeof(buf);
    // Filled from the back, since the low group comes out first. The body runs at least once, so 0
    // is written as a single zero byte.
    do {
        *--p = val & 0x7f;
        val >>= 7;
    } while (val != 0);
    size_t n = buf + sizeof(buf) - p;
    uint8_t *c = allocator(emit, n);
    while (p != buf + sizeof(buf) - 1) {
        *c++ = *p++ | 0x80;
    }
    *c = *p;
}

static void emit_write_code_info_byte(emit_t *emit, uint8_t val) { *emit_get_cur_to_write_code_info(emit, 1) = val; }

static void emit_write_code_info_qstr(emit_t *emit, qstr qst) {
    emit_write_uint(emit, emit_get_cur_to_write_code_info, hv_emit_common_use_qstr(emit->emit_common, qst));
}

// Line-table entries for a step of `bytes_to_skip` bytecode bytes and `lines_to_skip` lines.
static void emit_write_code_info_bytes_lines(emit_t *emit, size_t bytes_to_skip, size_t lines_to_skip) {
    // One step may need several entries. With 40 bytes and 5 lines the entries are 0x1f (31 bytes,
    // 0 lines), 0x69 (9 bytes, 3 lines) and 0x40 (0 bytes, 2 lines). Each round uses up some bytes
    // or some lines, so the loop ends.
    while (bytes_to_skip > 0 || lines_to_skip > 0) {
        size_t b, l;
        // The two-byte form holds at most 15 bytes, so a longer byte distance is first worked off
        // with short entries. 20 bytes and 100 lines give 0x74 (20 bytes, 3 lines), then the long
        // entry 0x80 0x61 for the other 97 lines.
        if (lines_to_skip <= 6 || bytes_to_skip > 0xf) {
            // 0LLBBBBB; while bytes remain beyond this entry no lines are skipped
            b = bytes_to_skip < 0x1f ? bytes_to_skip : 0x1f;
            // The line advance belongs at the end of the byte distance, so it has to wait for the
            // entry that covers the last bytes.
            if (b < bytes_to_skip) {
                l = 0;
            } else {
                l = lines_to_skip < 0x3 ? lines_to_skip : 0x3;
            }
            *emit_get_cur_to_write_code_info(emit, 1) = (uint8_t)(b | (l << 5));
        } else {
            // 1LLLBBBB LLLLLLLL
            b = bytes_to_skip < 0xf ? bytes_to_skip : 0xf;
            l = lines_to_skip < 0x7ff ? lines_to_skip : 0x7ff;
            uint8_t *ci = emit_get_cur_to_write_code_info(emit, 2);
            // Bits 8 to 10 of the line count go into bits 4 to 6 here, and the low 8 bits follow
            // in the next byte. 10 bytes and 300 lines (0x12c) give 0x9a 0x2c.
            ci[0] = (uint8_t)(0x80 | b | ((l >> 4) & 0x70));
            ci[1] = (uint8_t)l;
        }
        bytes_to_skip -= b;
        lines_to_skip -= l;
    }
}

// Follows the depth even while code is suppressed, because the code after the next label relies on
// the depth reached here.
static void emit_adjust_stack(emit_t *emit, int delta) {
    if (emit->pass == HV_PASS_SCOPE) {
        return;
    }
    emit->stack_size += delta;
    if (emit->stack_size > 0xffff) {
        emit_overflow();  // the scope's stack size is a 16-bit field
    }
    // The maximum is kept from pass to pass. The signature is written at the start of a pass, so
    // from the code-size pass on it uses the maximum that the stack-size pass has found.
    if (emit->stack_size > (int)emit->scope->stack_size) {
        emit->scope->stack_size = (uint16_t)emit->stack_size;
    }
    // Something was emitted after the last return, so the code no longer ends in one. The return
    // operation has to set the flag after its own write for this reason.
    emit->last_emit_was_return_value = false;
}

static void emit_write_bytecode_byte(emit_t *emit, int stack_adj, uint8_t b1) {
    // The adjustment is separate from the write: an unreachable opcode still changes the tracked
    // depth although its byte is dropped.
    emit_adjust_stack(emit, stack_adj);
    *emit_get_cur_to_write_bytecode(emit, 1) = b1;
}

// For operand bytes that follow an opcode, and for opcodes whose stack effect must not be tracked.
// The tracked depth and the return flag stay as they are.
static void emit_write_bytecode_raw_byte(emit_t *emit, uint8_t b1) { *emit_get_cur_to_write_bytecode(emit, 1) = b1; }

static void emit_write_bytecode_byte_uint(emit_t *emit, int stack_adj, uint8_t b, hv_uint_t val) {
    emit_write_bytecode_byte(emit, stack_adj, b);
    emit_write_uint(emit, emit_get_cur_to_write_bytecode, val);
}

static void emit_write_bytecode_byte_int(emit_t *emit, int stack_adj, uint8_t b1, hv_int_t num) {
    // The encoding is signed: 64 becomes 0x80 0x40, since a lone 0x40 would read as negative; -1
    // is the single byte 0x7f; -65 becomes 0xff 0x3f.
    emit_write_bytecode_byte(emit, stack_adj, b1);
    // Groups of 7 bits, as few as possible with bit 6 of the first one equal to the sign.
    uint8_t buf[(sizeof(hv_int_t) * 8 + 6) / 7 + 1];
    uint8_t *p = buf + sizeof(buf);
    hv_int_t n = num;
    do {
        *--p = (uint8_t)(n & 0x7f);
        // The shift keeps the sign, so negative numbers settle at -1 and the loop stops there
        // instead of at 0.
        n >>= 7;
    } while (n != 0 && n != -1);
    // Bit 6 of the first group is the sign. If it disagrees with the number, an extra group of
    // pure sign bits is put in front.
    if (num >= 0 && (*p & 0x40) != 0) {
        *--p = 0;
    } else if (num < 0 && (*p & 0x40) == 0) {
        *--p = 0x7f;
    }
    size_t len = buf + sizeof(buf) - p;
    uint8_t *c = emit_get_cur_to_write_bytecode(emit, len);
    for (size_t i = 0; i + 1 < len; i++) {
        c[i] = p[i] | 0x80;
    }
    c[len - 1] = p[len - 1];
}

// String and constant indices are handed out from the stack-size pass on, in order of first use.
static void emit_write_bytecode_byte_qstr(emit_t *emit, int stack_adj, uint8_t b, qstr qst) {
    if (emit->pass == HV_PASS_SCOPE) {
        return;
    }
    emit_write_bytecode_byte_uint(emit, stack_adj, b, hv_emit_common_use_qstr(emit->emit_common, qst));
}

static void emit_write_bytecode_byte_obj(emit_t *emit, int stack_adj, uint8_t b, hv_obj_t obj) {
    if (emit->pass == HV_PASS_SCOPE) {
        return;
    }
    emit_write_bytecode_byte_uint(emit, stack_adj, b, hv_emit_common_use_const_obj(emit->emit_common, obj));
}

static size_t emit_child_index(emit_t *emit, scope_t *scope) {
    // Indices follow the order in which child scopes are met, so each pass must meet them in the
    // same order. The counter also advances for unreachable definitions, which keeps the numbering
    // independent of suppression.
    size_t idx = emit->emit_common->ct_cur_child++;
    // The table is filled from the code-size pass on, and only once it exists; before that just
    // the count matters.
    if (emit->pass >= HV_PASS_CODE_SIZE && emit->emit_common->children != nullptr) {
        emit->emit_common->children[idx] = scope->raw_code;
    }
    return idx;
}

// A jump instruction to `label`; `has_extra_byte` when a byte follows the offset (counted in the
// instruction's length, which the offset is relative to the end of).
static void emit_write_bytecode_byte_label(
    emit_t *emit, int stack_adj, uint8_t b1, unsigned label, bool has_extra_byte) {
    emit_adjust_stack(emit, stack_adj);
    if (emit->pass == HV_PASS_SCOPE) {
        return;
    }
    // Counted before the suppression test, so that unreachable jumps use an index too and j means
    // the same jump in every pass after the scope pass.
    size_t j = emit->jump_index++;
    if (emit->suppress) {
        return;
    }
    bool is_signed = hv_bc_jump_is_signed(b1);
    size_t extra = has_extra_byte ? 1 : 0;
    bool is_short = false;
    hv_int_t d = 0;  // distance from this instruction to the label
    if (label >= emit->max_num_labels) {
        emit_overflow();  // cannot happen: every pass hands out the labels of the scope pass
    }
    // In the stack-size pass forward labels have no offset yet, so jumps keep the long form there.
    if (emit->pass >= HV_PASS_CODE_SIZE && j < emit->jump_alloc) {
        size_t cur = emit->bytecode_offset;
        size_t target = emit->label_offsets[label];
        bool prev_short = emit->pass > HV_PASS_CODE_SIZE && emit->jump_short[j];
        // A label already placed in this pass lies at or before the current offset. One still
        // ahead holds its previous offset, which is larger, because code has not grown since and
        // this jump itself takes up space.
        if (target <= cur) {
            d = (hv_int_t)target - (hv_int_t)cur;  // backward: assigned in this pass, exact
        } else {
            // Adding jump_saved turns the current offset into this jump's offset in the previous
            // pass, so both ends are measured in the same layout. With cur 100, 4 bytes saved and
            // target 170, the distance is 66, not 70.
            d = (hv_int_t)target - (hv_int_t)(cur + emit->jump_saved);  // forward: the previous pass's
        }
        // Offsets count from the end of the instruction, so the test assumes the short length. The
        // distance of 66 above gives 64 without an extra byte: one too many for a signed short
        // jump, but fine for an unsigned one.
        hv_int_t rel = d - (hv_int_t)(2 + extra);
        // The short form has 7 bits: signed offsets are stored with 64 added, unsigned ones
        // directly.
        bool fits = is_signed ? (rel >= -64 && rel <= 63) : (rel >= 0 && rel <= 127);
        is_short = fits || prev_short;
        // Only a jump that turns short in this pass saves a byte against the previous one. Jumps
        // that were already short are included in the previous offsets.
        if (is_short && !prev_short) {
            emit->jump_saved += 1;
        }
        emit->jump_short[j] = is_short;
    }
    // The extra byte counts towards the length but is not allocated here; the caller writes it
    // right after this call.
    size_t size = (is_short ? 2 : 3) + extra;
    // Recomputed with the chosen size, since the long form ends one byte later than the short
    // length tried above.
    hv_int_t off = d - (hv_int_t)size;
    uint8_t *c = emit_get_cur_to_write_bytecode(emit, is_short ? 2 : 3);
    c[0] = b1;
    // Placeholder in the long form, which is marked by the top bit of the first offset byte.
    if (emit->pass < HV_PASS_CODE_SIZE) {
        c[1] = 0x80;
        c[2] = 0;
    } else if (is_short) {
        // The top bit stays clear to mark the short form. A signed offset of -10 is stored as 54
        // (0x36).
        c[1] = (uint8_t)((is_signed ? off + 64 : off) & 0x7f);
    } else {
        hv_int_t biased = is_signed ? off + 16384 : off;
        // Noted but not raised here, because a later pass may shorten the distance. The flag is
        // reset at the start of each pass, so the one that counts is that of the final layout.
        if (biased < 0 || biased > 0x7fff) {
            if (emit->pass == HV_PASS_EMIT) {
                emit->overflow = true;
            }
            biased = 0;
        }
        // Low 7 bits first, then the upper 8, unlike the order in emit_write_uint. A signed offset
        // of 200 is biased to 16584 and stored as 0xc8 0x81.
        c[1] = (uint8_t)((biased & 0x7f) | 0x80);
        c[2] = (uint8_t)(biased >> 7);
    }
}

// ---- Passes ----

static void emit_write_signature(emit_t *emit, scope_t *scope) {
    // The state covers the locals plus the deepest stack. The signature stores that number less
    // one, so it must be at least 1.
    size_t n_state = scope->num_locals + scope->stack_size;
    if (n_state == 0) {
        n_state = 1;
    }
    size_t S = n_state - 1;
    size_t E = scope->exc_stack_size;
    size_t F = scope->scope_flags & 0x1f;
    size_t A = scope->num_pos_args;
    size_t K = scope->num_kwonly_args;
    size_t D = scope->num_def_pos_args;
    // The first byte has 4 bits of S, 1 of E and 2 of A. Later bytes add a few bits of each value,
    // low bits first. With S = 20, A = 5 and the rest 0, the bytes are 0xa1 0x14.
    uint8_t z = (uint8_t)(((S & 0xf) << 3) | ((E & 1) << 2) | (A & 3));
    S >>= 4;
    E >>= 1;
    A >>= 2;
    // F, K and D have no room in the first byte, so a nonzero value in one of them alone already
    // forces a second byte.
    while (S | E | F | A | K | D) {
        emit_write_code_info_byte(emit, z | 0x80);
        z = (uint8_t)(((F & 1) << 6) | ((S & 3) << 4) | ((K & 1) << 3) | ((A & 1) << 2) | ((E & 1) << 1) | (D & 1));
        S >>= 2;
        E >>= 1;
        F >>= 1;
        A >>= 1;
        K >>= 1;
        D >>= 1;
    }
    emit_write_code_info_byte(emit, z);
}

static void emit_write_size_header(emit_t *emit, size_t I, size_t C) {
    for (;;) {
        uint8_t z = (uint8_t)(((I & 0x3f) << 1) | (C & 1));
        C >>= 1;
        I >>= 6;
        if (C | I) {
            z |= 0x80;
        }
        emit_write_code_info_byte(emit, z);
        if (!(z & 0x80)) {
            break;
        }
    }
}

// Resets the per-pass state and writes the first part of the prelude. Line entries follow while
// the body is emitted, and hv_emit_bc_end_pass adds the cells.
void hv_emit_bc_start_pass(emit_t *emit, pass_kind_t pass, scope_t *scope) {
    emit->pass = pass;
    emit->stack_size = 0;
    emit->suppress = false;
    emit->last_emit_was_return_value = false;
    emit->scope = scope;
    emit->last_source_line_offset = 0;
    emit->last_source_line = 1;
    emit->bytecode_offset = 0;
    emit->code_info_offset = 0;
    emit->jump_index = 0;
    emit->jump_saved = 0;
    emit->grew = false;
    emit->overflow = false;
    if (pass == HV_PASS_SCOPE) {
        return;
    }
    if (pass == HV_PASS_STACK_SIZE) {
        // Offsets left by the previous scope are dropped. Later passes must not clear them,
        // because forward jumps read the offsets of the pass before.
        for (size_t i = 0; i < emit->max_num_labels; i++) {
            emit->label_offsets[i] = (size_t)-1;
        }
        emit->n_info = 0;
        emit->n_cell = 0;
        emit->emit_passes = 0;
    } else if (pass == HV_PASS_CODE_SIZE) {
        // num_jumps was counted at the end of the stack-size pass, so there is a slot for each
        // jump of this scope.
        if (emit->num_jumps > emit->jump_alloc) {
            emit->jump_short = m_renew(uint8_t, emit->jump_short, emit->jump_alloc, emit->num_jumps);
            emit->jump_alloc = emit->num_jumps;
        }
        // Choices left by an earlier scope would otherwise force unrelated jumps into the short
        // form.
        for (size_t i = 0; i < emit->jump_alloc; i++) {
            emit->jump_short[i] = 0;
        }
    }

    emit_write_signature(emit, scope);
    if (pass >= HV_PASS_CODE_SIZE) {
        // The real counts are known only at the end of the pass, so the header is written with
        // those of the previous pass and checked afterwards.
        emit->header_n_info = emit->n_info;
        emit->header_n_cell = emit->n_cell;
        emit_write_size_header(emit, emit->n_info, emit->n_cell);
    }
    emit->code_info_info_start = emit->code_info_offset;

    emit_write_code_info_qstr(emit, scope->simple_name);
    // Argument names in slot order; slots of free variables passed as leading arguments are named `*`.
    size_t num_args = scope->num_pos_args + scope->num_kwonly_args;
    for (size_t i = 0; i < num_args; i++) {
        qstr qst = HV_QSTR__star_;
        for (size_t j = 0; j < scope->id_info_len; j++) {
            id_info_t *id = &scope->id_info[j];
            // A local number alone is not enough: a free variable can occupy an argument slot, and
            // then the star name set above stays.
            if ((id->flags & ID_FLAG_IS_PARAM) && id->local_num == i && id->kind != ID_INFO_KIND_FREE) {
                qst = id->qst;
                break;
            }
        }
        emit_write_code_info_qstr(emit, qst);
    }
}

// Returns false when the emit pass has to be run again for the same scope, with the sizes just
// measured as the new reservation.
bool hv_emit_bc_end_pass(emit_t *emit) {
    if (emit->pass == HV_PASS_SCOPE) {
        return true;
    }
    // Bytes of name, argument names and line table, then the cells.
    size_t n_info = emit->code_info_offset - emit->code_info_info_start;
    size_t n_cell = 0;
    scope_t *scope = emit->scope;
    for (size_t i = 0; i < scope->id_info_len; i++) {
        id_info_t *id = &scope->id_info[i];
        if (id->kind == ID_INFO_KIND_CELL) {
            // Written after n_info was taken, so the cell bytes are counted by n_cell and not by
            // n_info.
            emit_write_code_info_byte(emit, (uint8_t)id->local_num);
            n_cell += 1;
        }
    }

    if (emit->pass == HV_PASS_STACK_SIZE) {
        emit->num_jumps = emit->jump_index;
        emit->n_info = n_info;
        emit->n_cell = n_cell;
        return true;
    }

    if (emit->pass == HV_PASS_CODE_SIZE) {
        emit->n_info = n_info;
        emit->n_cell = n_cell;
        emit->code_info_size = emit->code_info_offset;
        emit->bytecode_size = emit->bytecode_offset;
        emit->code_alloc = emit->code_info_size + emit->bytecode_size;
        // Asks for at least one byte, so that the allocation is never of size zero.
        emit->code_base = (uint8_t *)m_malloc_without_collect(emit->code_alloc == 0 ? 1 : emit->code_alloc);
        return true;
    }

    // Emit pass: done when the layout written is the layout reserved.
    emit->emit_passes += 1;
    // Equal sizes alone do not settle it: the size header may hold old counts, and a write that
    // did not fit went to the dummy buffer.
    bool stable = !emit->grew && emit->code_info_offset == emit->code_info_size
                  && emit->bytecode_offset == emit->bytecode_size && n_info == emit->header_n_info
                  && n_cell == emit->header_n_cell;
    if (!stable && emit->emit_passes < MAX_EMIT_PASSES) {
        emit->n_info = n_info;
        emit->n_cell = n_cell;
        emit->code_info_size = emit->code_info_offset;
        emit->bytecode_size = emit->bytecode_offset;
        size_t needed = emit->code_info_size + emit->bytecode_size;
        // The block is enlarged but not shrunk. Its old contents do not matter, as the next pass
        // writes the prelude and bytecode again from the start.
        if (needed > emit->code_alloc) {
            emit->code_base = (uint8_t *)m_realloc(emit->code_base, needed);
            emit->code_alloc = needed;
        }
        return false;
    }
    // Checked after the retry above, so an offset that is too long in an intermediate layout does
    // not fail the compilation.
    if (emit->overflow || !stable) {
        hv_raise_RuntimeError(HV_ERROR_TEXT("bytecode overflow"));
    }
    // Spare bytes left by a shrinking pass are cleared: 0 is no opcode, so tools can tell where code ends.
    size_t used = emit->code_info_size + emit->bytecode_size;
    memset(emit->code_base + used, 0, emit->code_alloc - used);
    hv_emit_glue_assign_bytecode(scope->raw_code, emit->code_base, emit->emit_common->children, scope->scope_flags);
    // The emitter lets go of the block here; the code-size pass of the next scope allocates a new
    // one.
    emit->code_base = nullptr;
    return true;
}

bool hv_emit_bc_last_emit_was_return_value(emit_t *emit) { return emit->last_emit_was_return_value; }

void hv_emit_bc_adjust_stack_size(emit_t *emit, int delta) {
    if (emit->pass == HV_PASS_SCOPE) {
        return;
    }
    // This is bookkeeping and emits nothing, so the code still ends in a return if it did before.
    bool was_return = emit->last_emit_was_return_value;
    emit_adjust_stack(emit, delta);
    emit->last_emit_was_return_value = was_return;
}

void hv_emit_bc_set_source_line(emit_t *emit, size_t source_line) {
    // Unreachable statements leave the last recorded line untouched, so the next reachable line
    // gets a step that spans them.
    if (emit->pass == HV_PASS_SCOPE || emit->suppress) {
        return;
    }
    // The table can only move forward, so a line equal to or before the last one gets no entry and
    // its bytecode counts towards the line recorded before.
    if (source_line > emit->last_source_line) {
        size_t bytes_to_skip = emit->bytecode_offset - emit->last_source_line_offset;
        size_t lines_to_skip = source_line - emit->last_source_line;
        emit_write_code_info_bytes_lines(emit, bytes_to_skip, lines_to_skip);
        emit->last_source_line_offset = emit->bytecode_offset;
        emit->last_source_line = source_line;
    }
}

void hv_emit_bc_label_assign(emit_t *emit, unsigned label) {
    if (emit->pass == HV_PASS_SCOPE) {
        return;
    }
    // A label may be reached by a jump, so code is written again from here, whether or not a jump
    // to it was emitted.
    emit->suppress = false;
    emit->last_emit_was_return_value = false;
    if (label < emit->max_num_labels) {
        // Replaces the offset of the previous pass. From now on, jumps to this label are backward
        // jumps with an exact distance.
        emit->label_offsets[label] = emit->bytecode_offset;
    }
}

// ---- Operations ----

void hv_emit_bc_import(emit_t *emit, qstr qst, int kind) {
    if (kind == HV_EMIT_IMPORT_NAME) {
        emit_write_bytecode_byte_qstr(emit, -1, HV_BC_IMPORT_NAME, qst);
    } else if (kind == HV_EMIT_IMPORT_FROM) {
        emit_write_bytecode_byte_qstr(emit, 1, HV_BC_IMPORT_FROM, qst);
    } else {
        emit_write_bytecode_byte(emit, -1, HV_BC_IMPORT_STAR);
    }
}

void hv_emit_bc_load_const_tok(emit_t *emit, unsigned tok) {
    switch (tok) {
        case HV_TOKEN_KW_FALSE:
            emit_write_bytecode_byte(emit, 1, HV_BC_LOAD_CONST_FALSE);
            break;
        case HV_TOKEN_KW_NONE:
            emit_write_bytecode_byte(emit, 1, HV_BC_LOAD_CONST_NONE);
            break;
        case HV_TOKEN_KW_TRUE:
            emit_write_bytecode_byte(emit, 1, HV_BC_LOAD_CONST_TRUE);
            break;
        default:
            emit_write_bytecode_byte_obj(emit, 1, HV_BC_LOAD_CONST_OBJ, hv_const_ellipsis);
            break;
    }
}

void hv_emit_bc_load_const_small_int(emit_t *emit, hv_int_t arg) {
    // Small values are folded into the opcode itself. The lowest one, minus the excess, maps to
    // the first opcode of the range; a number outside the range takes a signed operand.
    if (arg >= -HV_BC_LOAD_CONST_SMALL_INT_MULTI_EXCESS
        && arg < HV_BC_LOAD_CONST_SMALL_INT_MULTI_NUM - HV_BC_LOAD_CONST_SMALL_INT_MULTI_EXCESS) {
        emit_write_bytecode_byte(
            emit, 1, (uint8_t)(HV_BC_LOAD_CONST_SMALL_INT_MULTI + HV_BC_LOAD_CONST_SMALL_INT_MULTI_EXCESS + arg));
    } else {
        emit_write_bytecode_byte_int(emit, 1, HV_BC_LOAD_CONST_SMALL_INT, arg);
    }
}

void hv_emit_bc_load_const_str(emit_t *emit, qstr qst) {
    emit_write_bytecode_byte_qstr(emit, 1, HV_BC_LOAD_CONST_STRING, qst);
}

void hv_emit_bc_load_const_obj(emit_t *emit, hv_obj_t obj) {
    emit_write_bytecode_byte_obj(emit, 1, HV_BC_LOAD_CONST_OBJ, obj);
}

void hv_emit_bc_load_null(emit_t *emit) { emit_write_bytecode_byte(emit, 1, HV_BC_LOAD_NULL); }

void hv_emit_bc_load_local(emit_t *emit, qstr qst, size_t local_num, int kind) {
    (void)qst;
    if (kind == HV_EMIT_IDOP_LOCAL_FAST) {
        // The first few slots have opcodes of their own, which saves the operand byte.
        if (local_num < HV_BC_LOAD_FAST_MULTI_NUM) {
            emit_write_bytecode_byte(emit, 1, (uint8_t)(HV_BC_LOAD_FAST_MULTI + local_num));
        } else {
            emit_write_bytecode_byte_uint(emit, 1, HV_BC_LOAD_FAST_N, local_num);
        }
    } else {
        emit_write_bytecode_byte_uint(emit, 1, HV_BC_LOAD_DEREF, local_num);
    }
}

void hv_emit_bc_load_global(emit_t *emit, qstr qst, int kind) {
    emit_write_bytecode_byte_qstr(emit, 1, kind == HV_EMIT_IDOP_GLOBAL_NAME ? HV_BC_LOAD_NAME : HV_BC_LOAD_GLOBAL, qst);
}

void hv_emit_bc_load_method(emit_t *emit, qstr qst, bool is_super) {
    // A normal lookup replaces the object with two entries, so the depth grows by one. The super
    // form ends one entry lower than it started.
    emit_write_bytecode_byte_qstr(emit, is_super ? -1 : 1, is_super ? HV_BC_LOAD_SUPER_METHOD : HV_BC_LOAD_METHOD, qst);
}

void hv_emit_bc_load_build_class(emit_t *emit) { emit_write_bytecode_byte(emit, 1, HV_BC_LOAD_BUILD_CLASS); }

void hv_emit_bc_subscr(emit_t *emit, int kind) {
    if (kind == HV_EMIT_SUBSCR_LOAD) {
        emit_write_bytecode_byte(emit, -1, HV_BC_LOAD_SUBSCR);
    } else {
        // Deleting is storing a null: the null is pushed and rotated below the object and the key,
        // to where a store expects its value. Loading the null adds one and the store takes three,
        // so a delete removes two entries in total.
        if (kind == HV_EMIT_SUBSCR_DELETE) {
            hv_emit_bc_load_null(emit);
            hv_emit_bc_rot_three(emit);
        }
        emit_write_bytecode_byte(emit, -3, HV_BC_STORE_SUBSCR);
    }
}

void hv_emit_bc_attr(emit_t *emit, qstr qst, int kind) {
    if (kind == HV_EMIT_ATTR_LOAD) {
        emit_write_bytecode_byte_qstr(emit, 0, HV_BC_LOAD_ATTR, qst);
    } else {
        // Same scheme with one operand fewer: the null is swapped below the object, and the store
        // then takes both.
        if (kind == HV_EMIT_ATTR_DELETE) {
            hv_emit_bc_load_null(emit);
            hv_emit_bc_rot_two(emit);
        }
        emit_write_bytecode_byte_qstr(emit, -2, HV_BC_STORE_ATTR, qst);
    }
}

void hv_emit_bc_store_local(emit_t *emit, qstr qst, size_t local_num, int kind) {
    (void)qst;
    if (kind == HV_EMIT_IDOP_LOCAL_FAST) {
        if (local_num < HV_BC_STORE_FAST_MULTI_NUM) {
            emit_write_bytecode_byte(emit, -1, (uint8_t)(HV_BC_STORE_FAST_MULTI + local_num));
        } else {
            emit_write_bytecode_byte_uint(emit, -1, HV_BC_STORE_FAST_N, local_num);
        }
    } else {
        emit_write_bytecode_byte_uint(emit, -1, HV_BC_STORE_DEREF, local_num);
    }
}

void hv_emit_bc_store_global(emit_t *emit, qstr qst, int kind) {
    emit_write_bytecode_byte_qstr(
        emit, -1, kind == HV_EMIT_IDOP_GLOBAL_NAME ? HV_BC_STORE_NAME : HV_BC_STORE_GLOBAL, qst);
}

void hv_emit_bc_delete_local(emit_t *emit, qstr qst, size_t local_num, int kind) {
    (void)qst;
    emit_write_bytecode_byte_uint(
        emit, 0, kind == HV_EMIT_IDOP_LOCAL_FAST ? HV_BC_DELETE_FAST : HV_BC_DELETE_DEREF, local_num);
}

void hv_emit_bc_delete_global(emit_t *emit, qstr qst, int kind) {
    emit_write_bytecode_byte_qstr(
        emit, 0, kind == HV_EMIT_IDOP_GLOBAL_NAME ? HV_BC_DELETE_NAME : HV_BC_DELETE_GLOBAL, qst);
}

void hv_emit_bc_dup_top(emit_t *emit) { emit_write_bytecode_byte(emit, 1, HV_BC_DUP_TOP); }

void hv_emit_bc_dup_top_two(emit_t *emit) { emit_write_bytecode_byte(emit, 2, HV_BC_DUP_TOP_TWO); }

void hv_emit_bc_pop_top(emit_t *emit) { emit_write_bytecode_byte(emit, -1, HV_BC_POP_TOP); }

void hv_emit_bc_rot_two(emit_t *emit) { emit_write_bytecode_byte(emit, 0, HV_BC_ROT_TWO); }

void hv_emit_bc_rot_three(emit_t *emit) { emit_write_bytecode_byte(emit, 0, HV_BC_ROT_THREE); }

void hv_emit_bc_jump(emit_t *emit, unsigned label) {
    emit_write_bytecode_byte_label(emit, 0, HV_BC_JUMP, label, false);
    // Set after the jump is written, or the jump itself would be dropped. The scope pass is left
    // out because labels do nothing there and could not clear the flag again.
    emit->suppress = emit->pass != HV_PASS_SCOPE;
}

void hv_emit_bc_pop_jump_if(emit_t *emit, bool cond, unsigned label) {
    emit_write_bytecode_byte_label(emit, -1, cond ? HV_BC_POP_JUMP_IF_TRUE : HV_BC_POP_JUMP_IF_FALSE, label, false);
}

void hv_emit_bc_jump_if_or_pop(emit_t *emit, bool cond, unsigned label) {
    // The -1 describes falling through, where the value is popped. On the jump the value stays on
    // the stack, which the tracked depth does not show.
    emit_write_bytecode_byte_label(
        emit, -1, cond ? HV_BC_JUMP_IF_TRUE_OR_POP : HV_BC_JUMP_IF_FALSE_OR_POP, label, false);
}

void hv_emit_bc_unwind_jump(emit_t *emit, unsigned label, size_t except_depth) {
    if (except_depth > 0x7f) {
        emit_overflow();  // the count byte holds 7 bits
    }
    // The flag for leaving a for loop travels in the label number and must be removed before the
    // label is used as an index.
    unsigned target = label & ~HV_EMIT_BREAK_FROM_FOR;
    if (except_depth == 0) {
        if (label & HV_EMIT_BREAK_FROM_FOR) {
            // Leaving a for loop: drop its iterator state first.
            for (size_t i = 0; i < HV_OBJ_ITER_BUF_NSLOTS; i++) {
                // Written as raw bytes so that the tracked depth is unchanged: the code after this
                // jump is still inside the loop, with the iterator on the stack.
                emit_write_bytecode_raw_byte(emit, HV_BC_POP_TOP);
            }
        }
        emit_write_bytecode_byte_label(emit, 0, HV_BC_JUMP, target, false);
    } else {
        emit_write_bytecode_byte_label(emit, 0, HV_BC_UNWIND_JUMP, target, true);
        // Low 7 bits hold the depth and the top bit says that a for loop is left, so a break
        // through 2 blocks gives 0x82. It must be written before suppress is set, directly behind
        // the jump.
        emit_write_bytecode_raw_byte(emit, (uint8_t)(except_depth | ((label & HV_EMIT_BREAK_FROM_FOR) ? 0x80 : 0)));
    }
    emit->suppress = emit->pass != HV_PASS_SCOPE;
}

void hv_emit_bc_setup_block(emit_t *emit, unsigned label, int kind) {
    if (kind == HV_EMIT_SETUP_BLOCK_WITH) {
        // manager -> exit method, self, result of __enter__
        emit_write_bytecode_byte_label(emit, 2, HV_BC_SETUP_WITH, label, false);
    } else if (kind == HV_EMIT_SETUP_BLOCK_EXCEPT) {
        emit_write_bytecode_byte_label(emit, 0, HV_BC_SETUP_EXCEPT, label, false);
    } else {
        emit_write_bytecode_byte_label(emit, 0, HV_BC_SETUP_FINALLY, label, false);
    }
}

void hv_emit_bc_with_cleanup(emit_t *emit, unsigned label) {
    // The marker for a normal exit. It sits before the label, so code that arrives by a jump skips
    // it.
    hv_emit_bc_load_const_tok(emit, HV_TOKEN_KW_NONE);
    hv_emit_bc_label_assign(emit, label);
    // Room for what an unwind leaves and for calling __exit__ with three arguments.
    emit_adjust_stack(emit, 4);
    emit_write_bytecode_byte(emit, 0, HV_BC_WITH_CLEANUP);
    // Drops the slack above and the exit method and self; the marker stays for END_FINALLY.
    emit_adjust_stack(emit, -6);
}

void hv_emit_bc_end_finally(emit_t *emit) { emit_write_bytecode_byte(emit, -1, HV_BC_END_FINALLY); }

void hv_emit_bc_get_iter(emit_t *emit, bool use_stack) {
    if (use_stack) {
        // The iterable's slot is reused as the first slot of the iterator state, hence one less
        // than the number of slots.
        emit_write_bytecode_byte(emit, (int)HV_OBJ_ITER_BUF_NSLOTS - 1, HV_BC_GET_ITER_STACK);
    } else {
        emit_write_bytecode_byte(emit, 0, HV_BC_GET_ITER);
    }
}

void hv_emit_bc_for_iter(emit_t *emit, unsigned label) {
    // Adds the next item for the loop body. The tracked depth is that of entering the body, not of
    // the jump taken to the label.
    emit_write_bytecode_byte_label(emit, 1, HV_BC_FOR_ITER, label, false);
}

// Emits no opcode; it takes the iterator slots out of the tracked depth once the loop is over.
void hv_emit_bc_for_iter_end(emit_t *emit) { emit_adjust_stack(emit, -(int)HV_OBJ_ITER_BUF_NSLOTS); }

void hv_emit_bc_pop_except_jump(emit_t *emit, unsigned label, bool within_exc_handler) {
    (void)within_exc_handler;
    emit_write_bytecode_byte_label(emit, 0, HV_BC_POP_EXCEPT_JUMP, label, false);
    emit->suppress = emit->pass != HV_PASS_SCOPE;
}

void hv_emit_bc_unary_op(emit_t *emit, hv_unary_op_t op) {
    emit_write_bytecode_byte(emit, 0, (uint8_t)(HV_BC_UNARY_OP_MULTI + (int)op));
}

void hv_emit_bc_binary_op(emit_t *emit, hv_binary_op_t op) {
    // There are no opcodes for the negated tests: "not in" and "is not" are emitted as the plain
    // test followed by a NOT on its result.
    bool invert = false;
    if (op == HV_BINARY_OP_NOT_IN) {
        invert = true;
        op = HV_BINARY_OP_IN;
    } else if (op == HV_BINARY_OP_IS_NOT) {
        invert = true;
        op = HV_BINARY_OP_IS;
    }
    emit_write_bytecode_byte(emit, -1, (uint8_t)(HV_BC_BINARY_OP_MULTI + (int)op));
    if (invert) {
        emit_write_bytecode_byte(emit, 0, (uint8_t)(HV_BC_UNARY_OP_MULTI + (int)HV_UNARY_OP_NOT));
    }
}

void hv_emit_bc_build(emit_t *emit, size_t n_args, int kind) {
    // A map starts empty, whatever n_args is, so one entry is added; hv_emit_bc_store_map takes
    // the pairs later. The other kinds replace their n_args items with one object, so 3 items give
    // -2 and none gives +1.
    int stack_adj = kind == HV_EMIT_BUILD_MAP ? 1 : 1 - (int)n_args;
    emit_write_bytecode_byte_uint(emit, stack_adj, (uint8_t)(HV_BC_BUILD_TUPLE + kind), n_args);
}

void hv_emit_bc_store_map(emit_t *emit) { emit_write_bytecode_byte(emit, -2, HV_BC_STORE_MAP); }

void hv_emit_bc_store_comp(emit_t *emit, scope_kind_t kind, size_t collection_stack_index) {
    size_t n, t;
    if (kind == SCOPE_LIST_COMP) {
        n = 0;
        t = 0;
    } else if (kind == SCOPE_DICT_COMP) {
        // A dict entry has a key and a value on the stack, so two entries are popped and the
        // collection lies one deeper than for a list or set.
        n = 1;
        t = 1;
    } else {
        n = 0;
        t = 2;
    }
    // The low two bits tell the collection type and the rest is its stack position. For a dict at
    // index 3 the operand is ((3 + 1) << 2) | 1 = 17.
    emit_write_bytecode_byte_uint(emit, -1 - (int)n, HV_BC_STORE_COMP, ((collection_stack_index + n) << 2) | t);
}

void hv_emit_bc_unpack_sequence(emit_t *emit, size_t n_args) {
    emit_write_bytecode_byte_uint(emit, -1 + (int)n_args, HV_BC_UNPACK_SEQUENCE, n_args);
}

void hv_emit_bc_unpack_ex(emit_t *emit, size_t n_left, size_t n_right) {
    if (n_left > 0xff || n_right > 0xff) {
        emit_overflow();
    }
    // The extra 1 is the list that takes the middle items. With 1 name on the left and 2 on the
    // right, the operand is 0x201 and the depth grows by 3.
    emit_write_bytecode_byte_uint(emit, -1 + (int)(n_left + n_right + 1), HV_BC_UNPACK_EX, n_left | (n_right << 8));
}

void hv_emit_bc_make_function(emit_t *emit, scope_t *scope, size_t n_pos_defaults, size_t n_kw_defaults) {
    size_t idx = emit_child_index(emit, scope);
    if (n_pos_defaults == 0 && n_kw_defaults == 0) {
        emit_write_bytecode_byte_uint(emit, 1, HV_BC_MAKE_FUNCTION, idx);
    } else {
        // The defaults take two stack entries, whatever their counts and even if one kind is
        // absent; the function replaces them, so the net is -1.
        emit_write_bytecode_byte_uint(emit, -1, HV_BC_MAKE_FUNCTION_DEFARGS, idx);
    }
}

void hv_emit_bc_make_closure(
    emit_t *emit, scope_t *scope, size_t n_closed_over, size_t n_pos_defaults, size_t n_kw_defaults) {
    if (n_closed_over > 0xff) {
        emit_overflow();  // one byte of cell count
    }
    size_t idx = emit_child_index(emit, scope);
    if (n_pos_defaults == 0 && n_kw_defaults == 0) {
        int stack_adj = -(int)n_closed_over + 1;
        emit_write_bytecode_byte_uint(emit, stack_adj, HV_BC_MAKE_CLOSURE, idx);
    } else {
        // Two entries for the defaults and one per closed-over variable are taken and the closure
        // is pushed: 3 variables with defaults give -4.
        int stack_adj = -2 - (int)n_closed_over + 1;
        emit_write_bytecode_byte_uint(emit, stack_adj, HV_BC_MAKE_CLOSURE_DEFARGS, idx);
    }
    emit_write_bytecode_raw_byte(emit, (uint8_t)n_closed_over);
}

static void emit_bc_call_function_method_helper(
    emit_t *emit, int stack_adj, uint8_t bytecode_base, size_t n_positional, size_t n_keyword, unsigned star_flags) {
    if (n_positional > 0xff || n_keyword > 0xff) {
        emit_overflow();  // n_pos | n_kw << 8
    }
    if (star_flags) {
        // The called object's slot is reused for the result, so the arguments are what is removed,
        // with two entries per keyword. 2 positional and 1 keyword arguments give -4 and the
        // operand 0x102; a star call removes the mask as well.
        stack_adj -= (int)n_positional + 2 * (int)n_keyword + 1;  // the star bit mask
        emit_write_bytecode_byte_uint(emit, stack_adj, (uint8_t)(bytecode_base + 1), (n_keyword << 8) | n_positional);
    } else {
        stack_adj -= (int)n_positional + 2 * (int)n_keyword;
        emit_write_bytecode_byte_uint(emit, stack_adj, bytecode_base, (n_keyword << 8) | n_positional);
    }
}

void hv_emit_bc_call_function(emit_t *emit, size_t n_positional, size_t n_keyword, unsigned star_flags) {
    emit_bc_call_function_method_helper(emit, 0, HV_BC_CALL_FUNCTION, n_positional, n_keyword, star_flags);
}

void hv_emit_bc_call_method(emit_t *emit, size_t n_positional, size_t n_keyword, unsigned star_flags) {
    // A method takes two slots, itself and self, and the result fills one of them, hence the extra
    // -1.
    emit_bc_call_function_method_helper(emit, -1, HV_BC_CALL_METHOD, n_positional, n_keyword, star_flags);
}

void hv_emit_bc_return_value(emit_t *emit) {
    emit_write_bytecode_byte(emit, -1, HV_BC_RETURN_VALUE);
    emit->suppress = emit->pass != HV_PASS_SCOPE;
    // Must come last, because writing the opcode clears the flag.
    emit->last_emit_was_return_value = true;
}

void hv_emit_bc_raise_varargs(emit_t *emit, size_t n_args) {
    // The argument count selects the opcode, so the raise opcodes must be numbered in order of
    // their argument count.
    emit_write_bytecode_byte(emit, -(int)n_args, (uint8_t)(HV_BC_RAISE_LAST + n_args));
    emit->suppress = emit->pass != HV_PASS_SCOPE;
}

void hv_emit_bc_yield(emit_t *emit, int kind) {
    // The kind is both the opcode offset and the number of entries removed, so its values are
    // fixed by this use.
    emit_write_bytecode_byte(emit, -kind, (uint8_t)(HV_BC_YIELD_VALUE + kind));
    // Also set in the scope pass, so it is known when later passes write the signature, which
    // comes before the body.
    emit->scope->scope_flags |= HV_SCOPE_FLAG_GENERATOR;
}

void hv_emit_bc_start_except_handler(emit_t *emit) {
    hv_emit_bc_adjust_stack_size(emit, 4);  // the exception, and room for what an unwind leaves
}

// Together with the -1 of END_FINALLY this balances the 4 entries added at the start of the
// handler.
void hv_emit_bc_end_except_handler(emit_t *emit) { hv_emit_bc_adjust_stack_size(emit, -3); }
