// Sequence helpers shared by lists, tuples, strings, bytes and ranges.
#include "py/sequence.h"

#include <string.h>

#include "py/objlist.h"
#include "py/runtime.h"
#include "py/stackctrl.h"

// Slices, repeats, compares and searches arrays of objects or bytes. Object comparison, index and
// count each have one body, the _live variant; the plain variant passes it pointers to its own
// copies of the array address and length, which then stay fixed. Item equality can run code that
// changes a list, so the live bodies load both values again around each equality call. Comparisons
// look for the first differing item and fall back on the lengths when there is none.
bool hv_seq_get_fast_slice_indexes(size_t len, hv_obj_t slice, hv_bound_slice_t *bound) {
    hv_obj_slice_indices(slice, (hv_int_t)len, bound);
    // Start 4, stop 1, step -1 picks items 4, 3 and 2, so stop becomes 2, the lowest index taken.
    // The clamp then keeps an empty range from ending above start + 1.
    if (bound->step < 0) {
        bound->stop += 1;
        if (bound->stop > bound->start + 1) {
            bound->stop = bound->start + 1;
        }
    } else if (bound->stop < bound->start) {
        bound->stop = bound->start;
    }
    return bound->step == 1;
}

hv_obj_t hv_seq_extract_slice(const hv_obj_t *items, const hv_bound_slice_t *bound) {
    hv_obj_t res = hv_obj_new_list(0, nullptr);
    hv_int_t step = bound->step;
    // Needs the bounds before the fast-slice adjustment: start 4, stop 1, step -1 yields items 4,
    // 3, 2, while a stop already moved up to 2 would lose item 2.
    for (hv_int_t i = bound->start; step > 0 ? i < bound->stop : i > bound->stop; i += step) {
        hv_obj_list_append(res, items[i]);
    }
    return res;
}

size_t hv_seq_multiply_len(size_t item_size, size_t count) {
    // Widened before multiplying: in 32 bits 0x10000 * 0x10000 would wrap to 0 and pass the check.
    uint64_t total = (uint64_t)item_size * (uint64_t)count;
    if (total > 0x7fffffffu) {
        hv_raise_OverflowError_varg(HV_ERROR_TEXT("small int overflow"));
    }
    return (size_t)total;
}

void hv_seq_multiply(const void *items, size_t item_size, size_t len, size_t times, void *dest) {
    size_t chunk = item_size * len;
    uint8_t *d = (uint8_t *)dest;
    for (size_t i = 0; i < times; i++) {
        // dest needs item_size * len * times bytes and must not overlap items, as memcpy requires.
        memcpy(d, items, chunk);
        d += chunk;
    }
}

namespace {

// The answer when every compared item was equal: the lengths decide.
bool cmp_lengths(hv_binary_op_t op, size_t alen, size_t blen) {
    switch (op) {
        case HV_BINARY_OP_LESS:
            return alen < blen;
        case HV_BINARY_OP_LESS_EQUAL:
            return alen <= blen;
        case HV_BINARY_OP_MORE:
            return alen > blen;
        case HV_BINARY_OP_MORE_EQUAL:
            return alen >= blen;
        default:
            return alen == blen;
    }
}

}  // namespace

bool hv_seq_cmp_bytes(hv_binary_op_t op, const uint8_t *a, size_t alen, const uint8_t *b, size_t blen) {
    if (op == HV_BINARY_OP_EQUAL && alen != blen) {
        return false;
    }
    size_t n = alen < blen ? alen : blen;
    int c = memcmp(a, b, n);
    // The first differing byte decides whatever the lengths, so "b" is greater than "ab". Strict
    // and non-strict operators agree here because c is not 0.
    if (c != 0) {
        switch (op) {
            case HV_BINARY_OP_LESS:
            case HV_BINARY_OP_LESS_EQUAL:
                return c < 0;
            case HV_BINARY_OP_MORE:
            case HV_BINARY_OP_MORE_EQUAL:
                return c > 0;
            default:
                return false;
        }
    }
    return cmp_lengths(op, alen, blen);
}

bool hv_seq_cmp_objs(hv_binary_op_t op, const hv_obj_t *a, size_t alen, const hv_obj_t *b, size_t blen) {
    hv_obj_t *pa = (hv_obj_t *)a, *pb = (hv_obj_t *)b;
    return hv_seq_cmp_objs_live(op, &pa, &alen, &pb, &blen);
}

bool hv_seq_cmp_objs_live(
    hv_binary_op_t op, hv_obj_t *const *a, const size_t *alen, hv_obj_t *const *b, const size_t *blen) {
    hv_cstack_check();  // items may be sequences nested to any depth
    if (op == HV_BINARY_OP_EQUAL && *alen != *blen) {
        return false;
    }
    for (size_t i = 0; i < *alen && i < *blen; i++) {
        // Held in locals because the equality call may move the array or replace its items; the
        // ordering below must judge the same pair.
        hv_obj_t x = (*a)[i], y = (*b)[i];
        if (!hv_obj_equal(x, y)) {
            if (op == HV_BINARY_OP_EQUAL) {
                return false;
            }
            if (i >= *alen || i >= *blen) {
                break;  // equality shortened a sequence past this pair: the lengths decide
            }
            return hv_obj_is_true(hv_binary_op(op, x, y));
        }
    }
    return cmp_lengths(op, *alen, *blen);
}

hv_obj_t hv_seq_index_obj(const hv_obj_t *items, size_t len, size_t n_args, const hv_obj_t *args) {
    hv_obj_t *p = (hv_obj_t *)items;
    return hv_seq_index_obj_live(&p, &len, n_args, args);
}

hv_obj_t hv_seq_index_obj_live(hv_obj_t *const *items, const size_t *len, size_t n_args, const hv_obj_t *args) {
    const hv_obj_type_t *type = hv_obj_get_type(args[0]);
    size_t start = 0, stop = *len;
    if (n_args >= 3) {
        start = hv_get_index(type, *len, args[2], true);
        if (n_args >= 4) {
            stop = hv_get_index(type, *len, args[3], true);
        }
    }
    // stop is fixed on entry, so items appended during the search are not visited, while *len is
    // read afresh to end it early if the list shrinks.
    for (size_t i = start; i < stop && i < *len; i++) {
        if (hv_obj_equal((*items)[i], args[1])) {
            return hv_obj_new_small_int((hv_int_t)i);
        }
    }
    hv_raise_ValueError(HV_ERROR_TEXT("object not in sequence"));
}

hv_obj_t hv_seq_count_obj(const hv_obj_t *items, size_t len, hv_obj_t value) {
    hv_obj_t *p = (hv_obj_t *)items;
    return hv_seq_count_obj_live(&p, &len, value);
}

hv_obj_t hv_seq_count_obj_live(hv_obj_t *const *items, const size_t *len, hv_obj_t value) {
    hv_int_t n = 0;
    // Unlike the index search, no end is fixed beforehand: items appended while counting are
    // counted too.
    for (size_t i = 0; i < *len; i++) {
        n += hv_obj_equal((*items)[i], value);
    }
    return hv_obj_new_small_int(n);
}
