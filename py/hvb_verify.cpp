// The .hvb verifier; see py/hvb_verify.h for what it refuses. A linear pass decodes every instruction and
// checks its operands against the tables and the frame; then every path through the block is followed (the
// typed path check below).
#include "py/hvb_verify.h"

#include <string.h>

#include "py/runtime.h"

void hv_hvb_incompatible() { hv_raise_ValueError(HV_ERROR_TEXT("incompatible .hvb file")); }

namespace {

// ---- Code-block check ----

enum : uint8_t { START = 1, TARGET = 2 };

// The slot a local-slot instruction names, or -1.
int32_t slot_of(const hv_bc_insn_t &in) {
    uint8_t op = in.op;
    if (op >= HV_BC_LOAD_FAST_MULTI && op < HV_BC_LOAD_FAST_MULTI + HV_BC_LOAD_FAST_MULTI_NUM) {
        return op - HV_BC_LOAD_FAST_MULTI;
    }
    if (op >= HV_BC_STORE_FAST_MULTI && op < HV_BC_STORE_FAST_MULTI + HV_BC_STORE_FAST_MULTI_NUM) {
        return op - HV_BC_STORE_FAST_MULTI;
    }
    if (op >= HV_BC_LOAD_FAST_N && op <= HV_BC_DELETE_DEREF) {
        return in.arg > 0xffff ? 0xffff : (int32_t)in.arg;
    }
    return -1;
}

bool is_deref(uint8_t op) { return op == HV_BC_LOAD_DEREF || op == HV_BC_STORE_DEREF || op == HV_BC_DELETE_DEREF; }
bool is_fast_load(uint8_t op) {
    return op == HV_BC_LOAD_FAST_N || (op >= HV_BC_LOAD_FAST_MULTI && op < HV_BC_STORE_FAST_MULTI);
}
bool is_fast_write(uint8_t op) {
    return op == HV_BC_STORE_FAST_N || op == HV_BC_DELETE_FAST
           || (op >= HV_BC_STORE_FAST_MULTI && op < HV_BC_STORE_FAST_MULTI + HV_BC_STORE_FAST_MULTI_NUM);
}

// Values popped and pushed (on the fall-through path); false for an argument the machine cannot take.
bool stack_effect(const hv_bc_insn_t &in, size_t *pops, size_t *pushes) {
    uint8_t op = in.op;
    size_t a = in.arg;
    if (op >= HV_BC_LOAD_CONST_SMALL_INT_MULTI && op < HV_BC_STORE_FAST_MULTI) {
        *pops = 0;
        *pushes = 1;
        return true;
    }
    if (op >= HV_BC_STORE_FAST_MULTI && op < HV_BC_UNARY_OP_MULTI) {
        *pops = 1;
        *pushes = 0;
        return true;
    }
    if (op >= HV_BC_UNARY_OP_MULTI && op < HV_BC_UNARY_OP_MULTI + HV_BC_UNARY_OP_MULTI_NUM) {
        *pops = 1;
        *pushes = 1;
        return true;
    }
    if (op >= HV_BC_BINARY_OP_MULTI) {
        *pops = 2;
        *pushes = 1;
        return true;
    }
    switch (op) {
        case HV_BC_MAKE_CLOSURE:
            *pops = in.extra;
            *pushes = 1;
            return true;
        case HV_BC_MAKE_CLOSURE_DEFARGS:
            *pops = 2 + (size_t)in.extra;
            *pushes = 1;
            return true;
        case HV_BC_BUILD_TUPLE:
        case HV_BC_BUILD_LIST:
        case HV_BC_BUILD_SET:
            *pops = a;
            *pushes = 1;
            return true;
        case HV_BC_BUILD_SLICE:
            *pops = a;
            *pushes = 1;
            return a == 2 || a == 3;
        case HV_BC_STORE_COMP:
            *pops = (a & 3) == 1 ? 2 : 1;
            *pushes = 0;
            return (a & 3) != 3;
        case HV_BC_UNPACK_SEQUENCE:
            *pops = 1;
            *pushes = a;
            return true;
        case HV_BC_UNPACK_EX:
            *pops = 1;
            *pushes = (a & 0xff) + ((a >> 8) & 0xff) + 1;
            return a <= 0xffff;
        case HV_BC_CALL_FUNCTION:
        case HV_BC_CALL_FUNCTION_VAR_KW:
        case HV_BC_CALL_METHOD:
        case HV_BC_CALL_METHOD_VAR_KW:
            *pops = (a & 0xff) + 2 * ((a >> 8) & 0xff) + 1 + (op >= HV_BC_CALL_METHOD ? 1 : 0) + ((op & 1) ? 1 : 0);
            *pushes = 1;
            return a <= 0xffff;
        case HV_BC_JUMP_IF_TRUE_OR_POP:
        case HV_BC_JUMP_IF_FALSE_OR_POP:
            *pops = 1;
            *pushes = 0;
            return true;
        case HV_BC_WITH_CLEANUP:
            *pops = 3;
            *pushes = 1;
            return true;
        default:
            break;
    }
#define HV_BC_EFFECT(name, opc, fmt, po, pu) \
    case opc: \
        *pops = (size_t)(po); \
        *pushes = (size_t)(pu); \
        return (po) >= 0 && (pu) >= 0;
    switch (op) {
        HV_BC_OPCODES(HV_BC_EFFECT)
        default:
            return false;
    }
#undef HV_BC_EFFECT
}

bool falls_through(uint8_t op) {
    return op != HV_BC_JUMP && op != HV_BC_UNWIND_JUMP && op != HV_BC_RETURN_VALUE && op != HV_BC_RAISE_LAST
           && op != HV_BC_RAISE_OBJ && op != HV_BC_RAISE_FROM && op != HV_BC_POP_EXCEPT_JUMP;
}

// ---- Typed path check ----
//
// Every path through a code block is followed with the exact depth of the value stack, the kind of value
// in every slot and the exact list of exception blocks. The virtual machine takes some slots on trust:
// the marker a finally or with handler runs with (None, an exception, or the machine's own return or
// unwind marker with its return value or destination below it), the four slots of a for loop's iteration
// state (raw words of a stack-allocated iterator), the null word, the collection a comprehension adds to,
// the dict STORE_MAP stores into, keyword names, a call's star mask and a function's defaults. A slot's
// kind says which of these it holds; an instruction that would take a slot of the wrong kind, or paths
// that meet with different depths, blocks, or kinds that do not combine, refuse the file.
//
// Exception blocks are tracked as the machine keeps them: kind, the stack depth at set-up (val_sp) and
// the handler. As in the machine, a block counts as running once the instruction's address is at or past
// its handler. While a block is not running, no instruction takes a slot at or below its val_sp, so the
// slots its handler is entered with are the ones it was set up over; a running finally or with block's
// marker is protected by its kind. The ways into a finally or with handler by a return or an unwind jump
// are recorded per handler, and its END_FINALLY continues each of them.

enum : uint8_t {
    K_VAL = 1,  // an object
    K_NONE,     // None
    K_EXC,      // an exception instance (what an except handler is entered with)
    K_STR,      // an interned string
    K_INT,      // a small integer
    K_TUPLE,    // fresh containers of BUILD_TUPLE / LIST / MAP / SET
    K_LIST,
    K_DICT,
    K_SET,
    K_NULL,   // the null word
    K_MAYBE,  // an object or the null word
    K_ITER0,  // the four slots of GET_ITER_STACK, in order
    K_ITER1,
    K_ITER2,
    K_ITER3,
    K_MARKER = 0x20,  // + block level: the marker of that level's finally or with handler
};
constexpr size_t MAX_LEVELS = 0x100 - K_MARKER;

inline bool is_obj(uint8_t k) { return k >= K_VAL && k <= K_SET; }
inline bool is_plain(uint8_t k) { return is_obj(k) || k == K_NULL || k == K_MAYBE; }
inline bool is_marker(uint8_t k) { return k >= K_MARKER; }
// The kind of a slot reached with kinds a and b, or 0 when they do not combine.
uint8_t join(uint8_t a, uint8_t b) {
    if (a == b) {
        return a;
    }
    if (is_obj(a) && is_obj(b)) {
        return K_VAL;
    }
    if (is_plain(a) && is_plain(b)) {
        return K_MAYBE;
    }
    if (is_marker(a) && (b == K_NONE || b == K_EXC)) {
        return a;
    }
    if (is_marker(b) && (a == K_NONE || a == K_EXC)) {
        return b;
    }
    return 0;
}

enum : uint8_t { B_EXCEPT, B_FINALLY, B_WITH };

struct block_t {
    uint8_t type;
    uint16_t depth;    // slots on the value stack at set-up (val_sp)
    uint16_t handler;  // offset of the handler
};

inline bool same_block(const block_t &a, const block_t &b) {
    return a.type == b.type && a.depth == b.depth && a.handler == b.handler;
}

// A way into a finally or with handler other than by exception: a return, or an unwind jump to `dest`
// with `count` (the machine's count byte: blocks still to leave, bit 7 to drop an iterator) left.
struct entry_t {
    uint16_t handler;
    uint16_t dest;
    uint8_t count;
    uint8_t is_return;
};

constexpr uint16_t NOT_LEADER = 0xffff;

struct checker_t {
    const uint8_t *ops;
    size_t code_len;
    size_t n_insn;
    uint16_t *offsets;  // start of each instruction, ascending
    size_t max_depth;   // n_state less the locals
    size_t max_blocks;
    size_t frame_slots;  // n_state

    // Instructions where paths meet (the first one and every jump or handler target) keep a state.
    size_t n_leaders;
    uint16_t *leader_of;  // per instruction: its leader number or NOT_LEADER
    uint16_t *leader_insn;
    uint16_t *leader_depth;
    uint8_t *leader_blocks_n;
    uint8_t *leader_flags;  // SEEN, QUEUED
    // A leader's depth and blocks are fixed by the first path that reaches it, so its kinds and blocks
    // are allocated then, at their size.
    uint8_t **leader_kinds;
    block_t **leader_blocks;
    uint16_t *work;
    size_t n_work;

    entry_t *entries;
    size_t n_entries, entries_alloc;
    bool entries_grew;

    // The state of the path being followed.
    uint8_t *kinds;   // max_depth + 1
    block_t *blocks;  // max_blocks
    size_t depth;
    size_t n_blocks;

    enum : uint8_t { SEEN = 1, QUEUED = 2 };

    size_t index_of(size_t offset) const {
        size_t lo = 0, hi = n_insn;
        while (lo < hi) {
            size_t mid = (lo + hi) / 2;
            if (offsets[mid] < offset) {
                lo = mid + 1;
            } else {
                hi = mid;
            }
        }
        return lo;
    }

    static size_t markers_in(const uint8_t *k, size_t d) {
        size_t m = 0;
        for (size_t i = 0; i < d; i++) {
            m += is_marker(k[i]);
        }
        return m;
    }

    // A finally or with marker may stand for two slots (a value or destination and the count): the frame
    // must hold the stack with every marker wide.
    void check_room(const uint8_t *k, size_t d) const {
        if (d > max_depth || d + markers_in(k, d) > frame_slots) {
            hv_hvb_incompatible();
        }
    }

    // After blocks down to `level` are gone, none of their markers may remain on the stack.
    static void no_markers_from(const uint8_t *k, size_t d, size_t level) {
        for (size_t i = 0; i < d; i++) {
            if (k[i] >= K_MARKER + level) {
                hv_hvb_incompatible();
            }
        }
    }

    // The deepest val_sp of the blocks not running at `off`: no instruction there may take a slot at or
    // below it.
    static size_t floor_of(const block_t *b, size_t nb, size_t off) {
        size_t f = 0;
        for (size_t i = 0; i < nb; i++) {
            if (b[i].handler > off && b[i].depth > f) {
                f = b[i].depth;
            }
        }
        return f;
    }

    void add_entry(uint16_t handler, uint16_t dest, uint8_t count, bool is_return) {
        for (size_t i = 0; i < n_entries; i++) {
            const entry_t &e = entries[i];
            if (e.handler == handler && e.dest == dest && e.count == count && e.is_return == is_return) {
                return;
            }
        }
        if (n_entries == entries_alloc) {
            size_t n = entries_alloc * 2;
            entries = m_renew(entry_t, entries, entries_alloc, n);
            entries_alloc = n;
        }
        entries[n_entries++] = {handler, dest, count, (uint8_t)is_return};
        entries_grew = true;
    }

    // Merges the state k[0..d) (+ `extra` on top when non-zero), b[0..nb) (+ *extra_block) into the
    // instruction at `offset`, which must be one where paths meet.
    void flow(size_t offset, const uint8_t *k, size_t d, uint8_t extra, const block_t *b, size_t nb,
        const block_t *extra_block) {
        if (offset >= code_len) {
            hv_hvb_incompatible();  // control would run off the end of the code
        }
        size_t idx = index_of(offset);
        if (idx >= n_insn || offsets[idx] != offset || leader_of[idx] == NOT_LEADER) {
            hv_hvb_incompatible();
        }
        size_t l = leader_of[idx];
        size_t D = d + (extra ? 1 : 0);
        size_t NB = nb + (extra_block ? 1 : 0);
        if (D > max_depth || NB > max_blocks) {
            hv_hvb_incompatible();
        }
        if (D + markers_in(k, d) + (is_marker(extra) ? 1 : 0) > frame_slots) {
            hv_hvb_incompatible();
        }
        bool changed = false;
        uint8_t *lk;
        block_t *lb;
        if (!(leader_flags[l] & SEEN)) {
            leader_flags[l] |= SEEN;
            leader_depth[l] = (uint16_t)D;
            leader_blocks_n[l] = (uint8_t)NB;
            lk = leader_kinds[l] = m_new(uint8_t, D + 1);
            lb = leader_blocks[l] = m_new(block_t, NB + 1);
            memcpy(lk, k, d);
            if (extra) {
                lk[d] = extra;
            }
            memcpy(lb, b, nb * sizeof(block_t));
            if (extra_block) {
                lb[nb] = *extra_block;
            }
            changed = true;
        } else {
            lk = leader_kinds[l];
            lb = leader_blocks[l];
            if (leader_depth[l] != D || leader_blocks_n[l] != NB) {
                hv_hvb_incompatible();
            }
            for (size_t i = 0; i < nb; i++) {
                if (!same_block(lb[i], b[i])) {
                    hv_hvb_incompatible();
                }
            }
            if (extra_block && !same_block(lb[nb], *extra_block)) {
                hv_hvb_incompatible();
            }
            for (size_t i = 0; i < D; i++) {
                uint8_t nk = join(lk[i], i < d ? k[i] : extra);
                if (nk == 0) {
                    hv_hvb_incompatible();
                }
                if (nk != lk[i]) {
                    lk[i] = nk;
                    changed = true;
                }
            }
        }
        if (changed && !(leader_flags[l] & QUEUED)) {
            leader_flags[l] |= QUEUED;
            work[n_work++] = (uint16_t)l;
        }
    }

    // A return with its value on top of k[0..d): the machine leaves blocks from the top; the first finally
    // or with block not yet running gets the value and the return marker above its val_sp and runs.
    void flow_return(const uint8_t *k, size_t d, size_t nb, size_t off) {
        if (d == 0 || !is_obj(k[d - 1])) {
            hv_hvb_incompatible();
        }
        while (nb > 0) {
            const block_t &t = blocks[nb - 1];
            size_t level = nb - 1;
            if (t.type != B_EXCEPT && t.handler > off) {
                if ((size_t)t.depth + 1 > d || (size_t)t.depth + 2 > max_depth) {
                    hv_hvb_incompatible();
                }
                no_markers_from(k, t.depth, level);
                add_entry(t.handler, 0, 0, true);
                flow(t.handler, k, t.depth, (uint8_t)(K_MARKER + level), blocks, nb, nullptr);
                return;
            }
            nb--;
        }
    }

    // An unwind jump to `dest` with the count byte `count`, from the stack k[0..d) (the destination and
    // count ride above it), as the machine performs it.
    void flow_unwind(const uint8_t *k, size_t d, size_t nb, size_t off, uint8_t count, size_t dest) {
        size_t n = count & 0x7f;
        if (n > nb) {
            hv_hvb_incompatible();
        }
        for (size_t i = 0; i < n; i++) {
            const block_t &t = blocks[nb - 1];
            size_t level = nb - 1;
            if (t.type != B_EXCEPT) {
                if (t.handler > off) {
                    // Runs the handler with the destination and the remaining count as its marker.
                    if (d != t.depth) {
                        hv_hvb_incompatible();
                    }
                    add_entry(t.handler, (uint16_t)dest, (uint8_t)((n - 1 - i) | (count & 0x80)), false);
                    flow(t.handler, k, d, (uint8_t)(K_MARKER + level), blocks, nb, nullptr);
                    return;
                }
                // Already running: its marker, on top, is dropped.
                if (d == 0 || k[d - 1] != K_MARKER + level) {
                    hv_hvb_incompatible();
                }
                d--;
            }
            nb--;
            no_markers_from(k, d, nb);
        }
        if (count & 0x80) {
            if (d < 4) {
                hv_hvb_incompatible();
            }
            d -= 4;
            no_markers_from(k, d + 4, nb);
        }
        if (d < floor_of(blocks, nb, off)) {
            hv_hvb_incompatible();
        }
        flow(dest, k, d, 0, blocks, nb, nullptr);
    }

    void need(bool ok) const {
        if (!ok) {
            hv_hvb_incompatible();
        }
    }

    // Applies the instruction at `off` to the path's state, flowing into the targets it may jump to;
    // answers whether control may go on to the next instruction.
    bool step(size_t off, const hv_bc_insn_t &in) {
        size_t pops, pushes;
        stack_effect(in, &pops, &pushes);
        uint8_t op = in.op;
        uint8_t *k = kinds;
        size_t d = depth;
        need(d >= pops);
        bool raises = op == HV_BC_RAISE_LAST || op == HV_BC_RAISE_OBJ || op == HV_BC_RAISE_FROM;
        if (!raises && op != HV_BC_UNWIND_JUMP) {
            // The lowest slot the instruction writes (the duplicating ones only read below the top).
            bool reads_only = op == HV_BC_DUP_TOP || op == HV_BC_DUP_TOP_TWO || op == HV_BC_IMPORT_FROM;
            need((reads_only ? d : d - pops) >= floor_of(blocks, n_blocks, off));
        }
        if (op != HV_BC_END_FINALLY && op != HV_BC_WITH_CLEANUP) {
            for (size_t i = d - pops; i < d; i++) {
                need(!is_marker(k[i]));
            }
        }
        size_t base = d - pops;
        uint8_t push = K_VAL;
        bool checked = false;  // operands checked by the case
        switch (op) {
            case HV_BC_LOAD_CONST_NONE:
                push = K_NONE;
                break;
            case HV_BC_LOAD_CONST_STRING:
                push = K_STR;
                break;
            case HV_BC_LOAD_CONST_SMALL_INT:
                push = K_INT;
                break;
            case HV_BC_LOAD_NULL:
                push = K_NULL;
                break;
            case HV_BC_BUILD_TUPLE:
            case HV_BC_BUILD_LIST:
            case HV_BC_BUILD_SET:
            case HV_BC_BUILD_MAP:
                for (size_t i = base; i < d; i++) {
                    need(is_obj(k[i]));
                }
                push = op == HV_BC_BUILD_TUPLE  ? K_TUPLE
                       : op == HV_BC_BUILD_LIST ? K_LIST
                       : op == HV_BC_BUILD_SET  ? K_SET
                                                : K_DICT;
                break;
            case HV_BC_LOAD_METHOD:
            case HV_BC_LOAD_SUPER_METHOD:
                for (size_t i = base; i < d; i++) {
                    need(is_obj(k[i]));
                }
                k[base] = K_VAL;
                k[base + 1] = K_MAYBE;
                depth = base + 2;
                return true;
            case HV_BC_POP_TOP:
                depth = base;
                return true;
            case HV_BC_DUP_TOP:
                need(is_plain(k[d - 1]));
                k[d] = k[d - 1];
                depth = d + 1;
                return true;
            case HV_BC_DUP_TOP_TWO:
                need(is_plain(k[d - 1]) && is_plain(k[d - 2]));
                k[d] = k[d - 2];
                k[d + 1] = k[d - 1];
                depth = d + 2;
                return true;
            case HV_BC_ROT_TWO: {
                need(is_plain(k[d - 1]) && is_plain(k[d - 2]));
                uint8_t t = k[d - 1];
                k[d - 1] = k[d - 2];
                k[d - 2] = t;
                return true;
            }
            case HV_BC_ROT_THREE: {
                need(is_plain(k[d - 1]) && is_plain(k[d - 2]) && is_plain(k[d - 3]));
                uint8_t t = k[d - 1];
                k[d - 1] = k[d - 2];
                k[d - 2] = k[d - 3];
                k[d - 3] = t;
                return true;
            }
            case HV_BC_STORE_ATTR:
                // value (null deletes), object
                need(is_plain(k[d - 2]) && is_obj(k[d - 1]));
                depth = base;
                return true;
            case HV_BC_STORE_SUBSCR:
                // value (null deletes), object, index
                need(is_plain(k[d - 3]) && is_obj(k[d - 2]) && is_obj(k[d - 1]));
                depth = base;
                return true;
            case HV_BC_STORE_MAP:
                // The machine checks that the object stored into is a dict (the compiler also stores
                // into the result of a call).
                need(is_obj(k[d - 3]) && is_obj(k[d - 2]) && is_obj(k[d - 1]));
                depth = d - 2;
                return true;
            case HV_BC_STORE_COMP: {
                // The collection sits `below` slots under the top, above the values taken.
                size_t below = in.arg >> 2;
                uint8_t want = (in.arg & 3) == 0 ? K_LIST : (in.arg & 3) == 1 ? K_DICT : K_SET;
                need(below >= pops && below < d && k[d - 1 - below] == want);
                for (size_t i = d - 1 - below; i < d; i++) {
                    need(!is_marker(k[i]));
                }
                for (size_t i = base; i < d; i++) {
                    need(is_obj(k[i]));
                }
                depth = base;
                return true;
            }
            case HV_BC_GET_ITER_STACK:
                need(is_obj(k[d - 1]));
                k[base] = K_ITER0;
                k[base + 1] = K_ITER1;
                k[base + 2] = K_ITER2;
                k[base + 3] = K_ITER3;
                depth = base + 4;
                return true;
            case HV_BC_FOR_ITER: {
                // A stack iterator's four slots, or null, the iterator object and two more slots.
                need(d >= 4);
                const uint8_t *s = k + d - 4;
                need((s[0] == K_ITER0 && s[1] == K_ITER1 && s[2] == K_ITER2 && s[3] == K_ITER3)
                     || (s[0] == K_NULL && is_obj(s[1]) && is_plain(s[2]) && is_plain(s[3])));
                need(d - 4 >= floor_of(blocks, n_blocks, off));
                flow(in.target, k, d - 4, 0, blocks, n_blocks, nullptr);
                break;
            }
            case HV_BC_CALL_FUNCTION:
            case HV_BC_CALL_FUNCTION_VAR_KW:
            case HV_BC_CALL_METHOD:
            case HV_BC_CALL_METHOD_VAR_KW: {
                bool method = op == HV_BC_CALL_METHOD || op == HV_BC_CALL_METHOD_VAR_KW;
                bool var = op == HV_BC_CALL_FUNCTION_VAR_KW || op == HV_BC_CALL_METHOD_VAR_KW;
                size_t n_pos = in.arg & 0xff, n_kw = (in.arg >> 8) & 0xff;
                size_t i = base;
                need(is_obj(k[i++]));
                if (method) {
                    need(is_plain(k[i++]));
                }
                for (size_t j = 0; j < n_pos; j++) {
                    need(is_obj(k[i++]));
                }
                for (size_t j = 0; j < n_kw; j++) {
                    // A keyword name; null before a ** argument of a star call.
                    need(k[i] == K_STR || (var && k[i] == K_NULL));
                    need(is_obj(k[i + 1]));
                    i += 2;
                }
                if (var) {
                    need(k[i] == K_INT);
                }
                checked = true;
                break;
            }
            case HV_BC_MAKE_FUNCTION_DEFARGS:
            case HV_BC_MAKE_CLOSURE_DEFARGS:
                // The tuple of positional defaults and the dict of keyword-only ones, either may be null.
                need((k[base] == K_TUPLE || k[base] == K_NULL) && (k[base + 1] == K_DICT || k[base + 1] == K_NULL));
                for (size_t i = base + 2; i < d; i++) {
                    need(is_obj(k[i]));
                }
                checked = true;
                break;
            case HV_BC_JUMP:
                flow(in.target, k, d, 0, blocks, n_blocks, nullptr);
                return false;
            case HV_BC_POP_JUMP_IF_TRUE:
            case HV_BC_POP_JUMP_IF_FALSE:
                need(is_obj(k[d - 1]));
                flow(in.target, k, d - 1, 0, blocks, n_blocks, nullptr);
                depth = d - 1;
                return true;
            case HV_BC_JUMP_IF_TRUE_OR_POP:
            case HV_BC_JUMP_IF_FALSE_OR_POP:
                need(is_obj(k[d - 1]));
                flow(in.target, k, d, 0, blocks, n_blocks, nullptr);
                depth = d - 1;
                return true;
            case HV_BC_SETUP_EXCEPT:
            case HV_BC_SETUP_FINALLY: {
                need(n_blocks < max_blocks && n_blocks < MAX_LEVELS);
                block_t b = {op == HV_BC_SETUP_EXCEPT ? B_EXCEPT : B_FINALLY, (uint16_t)d, (uint16_t)in.target};
                uint8_t entry = op == HV_BC_SETUP_EXCEPT ? (uint8_t)K_EXC : (uint8_t)(K_MARKER + n_blocks);
                flow(in.target, k, d, entry, blocks, n_blocks, &b);
                blocks[n_blocks++] = b;
                return true;
            }
            case HV_BC_SETUP_WITH: {
                // __enter__ is looked up two slots above the manager before the result replaces them.
                need(n_blocks < max_blocks && n_blocks < MAX_LEVELS && d + 3 <= max_depth && is_obj(k[d - 1]));
                k[d - 1] = K_VAL;  // __exit__ and its self (or null)
                k[d] = K_MAYBE;
                block_t b = {B_WITH, (uint16_t)(d + 1), (uint16_t)in.target};
                flow(in.target, k, d + 1, (uint8_t)(K_MARKER + n_blocks), blocks, n_blocks, &b);
                blocks[n_blocks++] = b;
                k[d + 1] = K_VAL;  // the result of __enter__
                depth = d + 2;
                return true;
            }
            case HV_BC_POP_EXCEPT_JUMP:
                need(n_blocks > 0);
                n_blocks--;
                no_markers_from(k, d, n_blocks);
                flow(in.target, k, d, 0, blocks, n_blocks, nullptr);
                return false;
            case HV_BC_END_FINALLY: {
                need(n_blocks > 0);
                const block_t t = blocks[n_blocks - 1];
                size_t level = n_blocks - 1;
                uint8_t top = k[d - 1];
                if (top == K_EXC) {
                    return false;  // raises it
                }
                need(top == K_NONE || (top == K_MARKER + level && t.type != B_EXCEPT));
                d -= 1;
                n_blocks = level;
                no_markers_from(k, d, n_blocks);
                depth = d;
                if (top == K_NONE) {
                    return true;
                }
                // The marker of a return or an unwind jump continues it from here.
                for (size_t i = 0; i < n_entries; i++) {
                    entry_t e = entries[i];
                    if (e.handler != t.handler) {
                        continue;
                    }
                    if (e.is_return) {
                        k[d] = K_VAL;
                        flow_return(k, d + 1, n_blocks, off);
                    } else {
                        flow_unwind(k, d, n_blocks, off, e.count, e.dest);
                    }
                }
                return true;
            }
            case HV_BC_WITH_CLEANUP: {
                // __exit__, its self, the marker -> the marker
                need(n_blocks > 0);
                const block_t &t = blocks[n_blocks - 1];
                uint8_t own = (uint8_t)(K_MARKER + n_blocks - 1);
                uint8_t top = k[d - 1];
                need(t.type == B_WITH && t.handler <= off && (top == K_NONE || top == K_EXC || top == own));
                need(is_obj(k[d - 3]) && is_plain(k[d - 2]));
                k[d - 3] = top == K_NONE ? (uint8_t)K_NONE : own;
                depth = d - 2;
                return true;
            }
            case HV_BC_UNWIND_JUMP:
                need(d + 2 <= max_depth && d + 2 + markers_in(k, d) <= frame_slots);
                flow_unwind(k, d, n_blocks, off, in.extra, in.target);
                return false;
            case HV_BC_RETURN_VALUE:
                flow_return(k, d, n_blocks, off);
                return false;
            default:
                if (op >= HV_BC_LOAD_CONST_SMALL_INT_MULTI && op < HV_BC_LOAD_FAST_MULTI) {
                    push = K_INT;
                }
                break;
        }
        for (size_t i = base; i < d && !checked; i++) {
            need(is_obj(k[i]));
        }
        if (!falls_through(op)) {
            return false;
        }
        for (size_t i = 0; i < pushes; i++) {
            k[base + i] = push;
        }
        depth = base + pushes;
        return true;
    }

    // Follows the path from leader `l` up to the next instruction where paths meet.
    void walk(size_t l) {
        depth = leader_depth[l];
        n_blocks = leader_blocks_n[l];
        memcpy(kinds, leader_kinds[l], depth);
        memcpy(blocks, leader_blocks[l], n_blocks * sizeof(block_t));
        size_t idx = leader_insn[l];
        for (;;) {
            hv_bc_insn_t in;
            hv_bc_decode_insn(ops, code_len, offsets[idx], &in);  // decoded once already
            size_t pops, pushes;
            stack_effect(in, &pops, &pushes);
            // Room for what the instruction writes before it settles.
            if (depth - (pops < depth ? pops : depth) + pushes > max_depth) {
                hv_hvb_incompatible();
            }
            if (!step(offsets[idx], in)) {
                return;
            }
            check_room(kinds, depth);
            if (++idx >= n_insn) {
                hv_hvb_incompatible();  // control would run off the end of the code
            }
            if (leader_of[idx] != NOT_LEADER) {
                flow(offsets[idx], kinds, depth, 0, blocks, n_blocks, nullptr);
                return;
            }
        }
    }

    void run() {
        leader_flags = m_new0(uint8_t, n_leaders);
        leader_depth = m_new(uint16_t, n_leaders);
        leader_blocks_n = m_new(uint8_t, n_leaders);
        leader_kinds = m_new(uint8_t *, n_leaders);
        leader_blocks = m_new(block_t *, n_leaders);
        work = m_new(uint16_t, n_leaders);
        entries_alloc = 8;
        entries = m_new(entry_t, entries_alloc);
        kinds = m_new(uint8_t, max_depth + 2);
        blocks = m_new(block_t, max_blocks + 1);
        flow(0, kinds, 0, 0, blocks, 0, nullptr);
        do {
            entries_grew = false;
            while (n_work > 0) {
                size_t l = work[--n_work];
                leader_flags[l] &= (uint8_t)~QUEUED;
                walk(l);
            }
            // A new way into a handler: follow again every path, so each END_FINALLY continues it.
            if (entries_grew) {
                for (size_t l = 0; l < n_leaders; l++) {
                    if (leader_flags[l] == SEEN) {
                        leader_flags[l] |= QUEUED;
                        work[n_work++] = (uint16_t)l;
                    }
                }
            }
        } while (entries_grew);
        m_del(block_t, blocks, max_blocks + 1);
        m_del(uint8_t, kinds, max_depth + 2);
        m_del(uint16_t, work, n_leaders);
        for (size_t l = 0; l < n_leaders; l++) {
            if (leader_flags[l] & SEEN) {
                m_del(block_t, leader_blocks[l], leader_blocks_n[l] + 1);
                m_del(uint8_t, leader_kinds[l], leader_depth[l] + 1);
            }
        }
        m_del(block_t *, leader_blocks, n_leaders);
        m_del(uint8_t *, leader_kinds, n_leaders);
        m_del(uint8_t, leader_blocks_n, n_leaders);
        m_del(uint16_t, leader_depth, n_leaders);
        m_del(uint8_t, leader_flags, n_leaders);
        m_del(entry_t, entries, entries_alloc);
    }
};

// The highest string-table slot of a child's parameters named `*` (a closed-over cell), plus one.
size_t star_slots_of(const hv_hvb_tables_t *tables, const hv_raw_code_t *child) {
    hv_bytecode_prelude_t pre;
    hv_bytecode_prelude_decode(child->fun_data, &pre);  // checked when the child was loaded
    const uint8_t *p = pre.arg_names;
    size_t top = 0;
    for (size_t i = 0; i < pre.n_pos_args + pre.n_kwonly_args; i++) {
        size_t idx = hv_decode_uint(&p);
        if (tables->qstr_table[idx] == HV_QSTR__star_) {
            top = i + 1;
        }
    }
    return top;
}

inline bool bit_get(const uint8_t *bits, size_t i) { return (bits[i >> 3] >> (i & 7)) & 1; }
inline void bit_set(uint8_t *bits, size_t i) { bits[i >> 3] |= (uint8_t)(1 << (i & 7)); }

}  // namespace

void hv_hvb_verify_code(
    const hv_hvb_tables_t *tables, const uint8_t *code, size_t len, hv_raw_code_t *const *children, size_t n_children) {
    hv_bytecode_prelude_t pre;
    if (!hv_persistent_decode_prelude(code, len, &pre)) {
        hv_hvb_incompatible();
    }
    size_t n_state = pre.n_state;
    if (pre.qstr_block_name_idx >= tables->n_qstr || pre.n_def_pos_args > pre.n_pos_args) {
        hv_hvb_incompatible();
    }
    // Slots that hold cells: the cell list, and parameters named `*` (cells handed in by a closure).
    size_t bits_len = n_state / 8 + 1;
    uint8_t *cellish = m_new(uint8_t, bits_len);
    size_t n_locals = pre.n_pos_args + pre.n_kwonly_args + ((pre.scope_flags & HV_SCOPE_FLAG_VARARGS) ? 1 : 0)
                      + ((pre.scope_flags & HV_SCOPE_FLAG_VARKEYWORDS) ? 1 : 0);
    const uint8_t *p = pre.arg_names;
    for (size_t i = 0; i < pre.n_pos_args + pre.n_kwonly_args; i++) {
        size_t idx = hv_decode_uint(&p);
        if (idx >= tables->n_qstr) {
            hv_hvb_incompatible();
        }
        if (i < pre.n_pos_args && tables->qstr_table[idx] == HV_QSTR__star_ && i < n_state) {
            bit_set(cellish, i);
        }
    }
    for (size_t i = 0; i < pre.n_cell; i++) {
        size_t slot = pre.cells[i];
        if (slot >= n_state) {
            hv_hvb_incompatible();
        }
        bit_set(cellish, slot);
        if (slot + 1 > n_locals) {
            n_locals = slot + 1;
        }
    }

    checker_t ck = {};
    ck.ops = pre.opcodes;
    ck.code_len = len - (size_t)(pre.opcodes - code);
    if (ck.code_len == 0) {
        hv_hvb_incompatible();
    }
    uint8_t *marks = m_new(uint8_t, ck.code_len);
    // Linear pass: every instruction decodes inside the code and its operands are in range.
    hv_bc_insn_t in;
    for (size_t pos = 0; pos < ck.code_len; pos += in.len) {
        if (!hv_bc_decode_insn(ck.ops, ck.code_len, pos, &in)) {
            hv_hvb_incompatible();
        }
        marks[pos] |= START;
        ck.n_insn++;
        uint8_t op = in.op;
        if (hv_bc_format_of(op) == HV_BC_FORMAT_QSTR && in.arg >= tables->n_qstr) {
            hv_hvb_incompatible();
        }
        if (op == HV_BC_LOAD_CONST_OBJ && in.arg >= tables->n_obj) {
            hv_hvb_incompatible();
        }
        // Only a generator's frame can be left suspended and resumed.
        if ((op == HV_BC_YIELD_VALUE || op == HV_BC_YIELD_FROM) && !(pre.scope_flags & HV_SCOPE_FLAG_GENERATOR)) {
            hv_hvb_incompatible();
        }
        size_t pops, pushes;
        if (!stack_effect(in, &pops, &pushes)) {
            hv_hvb_incompatible();
        }
        if (op == HV_BC_MAKE_FUNCTION || op == HV_BC_MAKE_FUNCTION_DEFARGS || op == HV_BC_MAKE_CLOSURE
            || op == HV_BC_MAKE_CLOSURE_DEFARGS) {
            if (in.arg >= n_children) {
                hv_hvb_incompatible();
            }
            size_t n_cells = (op == HV_BC_MAKE_CLOSURE || op == HV_BC_MAKE_CLOSURE_DEFARGS) ? in.extra : 0;
            if (star_slots_of(tables, children[in.arg]) > n_cells) {
                hv_hvb_incompatible();  // a cell parameter the caller could fill with any value
            }
        }
        int32_t slot = slot_of(in);
        if (slot >= 0) {
            if ((size_t)slot >= n_state) {
                hv_hvb_incompatible();
            }
            if ((size_t)slot + 1 > n_locals) {
                n_locals = (size_t)slot + 1;
            }
            bool cell = bit_get(cellish, (size_t)slot);
            if ((is_deref(op) && !cell) || (is_fast_write(op) && cell)) {
                hv_hvb_incompatible();
            }
        }
    }
    if (n_locals > n_state || pre.n_exc_stack > 0xff) {
        hv_hvb_incompatible();
    }
    ck.max_depth = n_state - n_locals;
    ck.max_blocks = pre.n_exc_stack;
    ck.frame_slots = n_state;

    ck.offsets = m_new(uint16_t, ck.n_insn);
    size_t k = 0;
    for (size_t pos = 0; pos < ck.code_len; pos++) {
        if (marks[pos] & START) {
            ck.offsets[k++] = (uint16_t)pos;
        }
    }
    // Jumps land on instructions.
    for (size_t i = 0; i < ck.n_insn; i++) {
        hv_bc_decode_insn(ck.ops, ck.code_len, ck.offsets[i], &in);
        if (in.has_target) {
            if (!(marks[in.target] & START)) {
                hv_hvb_incompatible();
            }
            marks[in.target] |= TARGET;
        }
    }
    // The cells of a closure are loaded by the instructions just before it, with no way in between.
    for (size_t i = 0; i < ck.n_insn; i++) {
        hv_bc_decode_insn(ck.ops, ck.code_len, ck.offsets[i], &in);
        if (in.op != HV_BC_MAKE_CLOSURE && in.op != HV_BC_MAKE_CLOSURE_DEFARGS) {
            continue;
        }
        size_t n = in.extra;
        if (n > i) {
            hv_hvb_incompatible();
        }
        for (size_t j = i - n; j < i; j++) {
            hv_bc_insn_t ld_in;
            hv_bc_decode_insn(ck.ops, ck.code_len, ck.offsets[j], &ld_in);
            int32_t slot = slot_of(ld_in);
            if (!is_fast_load(ld_in.op) || !bit_get(cellish, (size_t)slot)) {
                hv_hvb_incompatible();
            }
            if (j > i - n && (marks[ck.offsets[j]] & TARGET)) {
                hv_hvb_incompatible();
            }
        }
        if (n > 0 && (marks[ck.offsets[i]] & TARGET)) {
            hv_hvb_incompatible();
        }
    }
    // Paths meet at the first instruction and at every jump or handler target.
    ck.leader_of = m_new(uint16_t, ck.n_insn);
    for (size_t i = 0; i < ck.n_insn; i++) {
        bool leader = i == 0 || (marks[ck.offsets[i]] & TARGET);
        ck.leader_of[i] = leader ? (uint16_t)ck.n_leaders++ : NOT_LEADER;
    }
    ck.leader_insn = m_new(uint16_t, ck.n_leaders);
    for (size_t i = 0; i < ck.n_insn; i++) {
        if (ck.leader_of[i] != NOT_LEADER) {
            ck.leader_insn[ck.leader_of[i]] = (uint16_t)i;
        }
    }
    m_del(uint8_t, marks, ck.code_len);
    m_del(uint8_t, cellish, bits_len);

    ck.run();
    m_del(uint16_t, ck.leader_insn, ck.n_leaders);
    m_del(uint16_t, ck.leader_of, ck.n_insn);
    m_del(uint16_t, ck.offsets, ck.n_insn);
}
