// Helpers shared by the sequence types (lists, tuples, strings, bytes, ranges): slice bounds for copying,
// repetition, lexicographic comparison, search and counting.
#pragma once

#include <stddef.h>

#include "py/hvprint.h"
#include "py/obj.h"
#include "py/objslice.h"

// Bounds `slice` against `len` for copying: afterwards items start, start + step, ... up to (excluding) stop.
// With a negative step the stop has been moved up by one; an empty range has stop == start (positive step)
// or stop == start + 1 (negative step). True only when the step is 1.
bool hv_seq_get_fast_slice_indexes(size_t len, hv_obj_t slice, hv_bound_slice_t *bound);
// A new list of the items a bound slice with any step picks out (bound as by hv_obj_slice_indices).
hv_obj_t hv_seq_extract_slice(const hv_obj_t *items, const hv_bound_slice_t *bound);
// item_size * count, raising OverflowError "small int overflow" when it does not fit a signed 32-bit integer.
size_t hv_seq_multiply_len(size_t item_size, size_t count);
// The item count of `times` repetitions of `len` items of item_size bytes each; raises as above when their
// bytes do not fit.
inline size_t hv_seq_repeat_len(size_t len, size_t item_size, size_t times) {
    return hv_seq_multiply_len(len * item_size, times) / item_size;
}
// Writes `times` copies of the len items (item_size bytes each) to dest.
void hv_seq_multiply(const void *items, size_t item_size, size_t len, size_t times, void *dest);
// Applies <, >, ==, <= or >= to two sequences lexicographically.
bool hv_seq_cmp_bytes(hv_binary_op_t op, const uint8_t *a, size_t alen, const uint8_t *b, size_t blen);
bool hv_seq_cmp_objs(hv_binary_op_t op, const hv_obj_t *a, size_t alen, const hv_obj_t *b, size_t blen);
// index(value[, start[, end]]) with args[0] the sequence; ValueError "object not in sequence" when absent.
hv_obj_t hv_seq_index_obj(const hv_obj_t *items, size_t len, size_t n_args, const hv_obj_t *args);
hv_obj_t hv_seq_count_obj(const hv_obj_t *items, size_t len, hv_obj_t value);
// The same over a sequence that equality may change as it runs (a list whose items' __eq__ mutates it): the
// item array and the length are read again through the pointers at every step.
bool hv_seq_cmp_objs_live(
    hv_binary_op_t op, hv_obj_t *const *a, const size_t *alen, hv_obj_t *const *b, const size_t *blen);
hv_obj_t hv_seq_index_obj_live(hv_obj_t *const *items, const size_t *len, size_t n_args, const hv_obj_t *args);
hv_obj_t hv_seq_count_obj_live(hv_obj_t *const *items, const size_t *len, hv_obj_t value);

// The print record of the JSON printer: a printer handed PRINT_JSON may treat its print record as this one and
// writes item_separator between list, tuple and dict items and key_separator between a key and its value.
typedef struct hv_print_ext_t {
    hv_print_t base;
    const char *item_separator;
    const char *key_separator;
} hv_print_ext_t;

// The text between two items of a container printed with `kind`.
inline const char *hv_seq_item_separator(const hv_print_t *print, hv_print_kind_t kind) {
    return kind == PRINT_JSON ? ((const hv_print_ext_t *)print)->item_separator : ", ";
}
