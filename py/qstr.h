// Interned strings. Every identifier, attribute name and many short constant strings are stored once and
// named by a number, a qstr; two interned strings are equal exactly when their numbers are.
//
// Numbers 0 .. HV_QSTRnumber_of - 1 are built in: two constant pools generated at build time from the names
// the sources use (HV_QSTR_<name>). Strings interned while a program runs go into pools on the collected
// heap, chained newest first from the state's last_pool; qstr_reset drops them all after every run.
//
// Invariants of a pool: its strings are numbered total_prev_len .. total_prev_len + len - 1; every string is
// NUL-terminated and at most 255 bytes long; hashes[i] and lengths[i] describe qstrs[i]; a sorted pool is in
// ascending unsigned byte order (a prefix before the longer string).
#pragma once

#include <stddef.h>
#include <stdint.h>

typedef size_t qstr;
typedef uint8_t qstr_hash_t;
typedef uint8_t qstr_len_t;

#include "genhdr/qstrdefs.generated.h"  // enum: HV_QSTRnull = 0, HV_QSTR_ = 1 (""), ..., HV_QSTRnumber_of

inline constexpr size_t QSTR_MAX_LEN = 255;

typedef struct qstr_pool_t {
    const struct qstr_pool_t *prev;  // the next older pool, null for the first
    size_t total_prev_len : 31;      // strings in all older pools = number of this pool's first string
    size_t is_sorted : 1;
    size_t alloc;  // capacity in entries
    size_t len;    // entries in use
    qstr_hash_t *hashes;
    qstr_len_t *lengths;
    const char *qstrs[];  // `alloc` pointers to the strings' bytes
} qstr_pool_t;

static_assert(sizeof(qstr_pool_t) == 24, "a run-time pool is a 24-byte header followed by its arrays");

extern const qstr_pool_t hv_qstr_const_pool_static;  // numbers 0 .. 216, fixed order
extern const qstr_pool_t hv_qstr_const_pool;         // the rest of the built-in names, sorted

void qstr_init(void);   // same as qstr_reset
void qstr_reset(void);  // forget every string interned at run time

qstr_hash_t qstr_compute_hash(const uint8_t *data, size_t len);
// All 32 bits of the hash's state before it is cut to 8 bits: the same for equal texts, so tables too large for
// the 8-bit hash to spread can index by it.
inline uint32_t qstr_compute_wide_hash(const uint8_t *data, size_t len) {
    uint32_t h = 5381;
    for (size_t i = 0; i < len; i++) {
        h = (h * 33) ^ data[i];
    }
    return h;
}
// The 8-bit hash of a text from its wide hash (what qstr_compute_hash answers).
inline qstr_hash_t qstr_hash_of_wide(uint32_t wide_hash) {
    qstr_hash_t h = qstr_hash_t(wide_hash & 0xFF);
    return h == 0 ? 1 : h;
}
// 0 when the bytes are not interned.
qstr qstr_find_strn(const char *str, size_t len);
// The same for a text whose wide hash the caller has already computed.
qstr qstr_find_strn_hashed(const char *str, size_t len, uint32_t wide_hash);
// Interns, creating the string if needed. Raises RuntimeError "name too long" above 255 bytes and MemoryError
// when the heap has no room.
qstr qstr_from_strn(const char *str, size_t len);
qstr qstr_from_str(const char *str);
// qstr_from_strn of the one byte `c`, for the single characters of indexing and iteration.
qstr qstr_from_ascii_char(uint8_t c);

qstr_hash_t qstr_hash(qstr q);
size_t qstr_len(qstr q);
const char *qstr_str(qstr q);
const uint8_t *qstr_data(qstr q, size_t *len);
