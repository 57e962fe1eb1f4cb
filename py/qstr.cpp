// Interned strings: the constant pools, the run-time pools on the collected heap, lookup and creation.
//
// Run-time strings are packed end to end into heap chunks of at least 128 bytes (qstr_last_chunk), grown in
// place when possible; their numbers live in pools chained newest first from last_pool. The first run-time
// pool has twice the alloc of the constant pool before it, each later one twice the one before.
#include "py/qstr.h"

#include <string.h>

#include "py/gc.h"
#include "py/misc.h"
#include "py/runtime.h"
#include "py/state.h"

#include "genhdr/qstrdata.generated.h"

namespace {

constexpr size_t QSTR_CHUNK_MIN = 128;
constexpr size_t POOL_HEADER_BYTES = sizeof(qstr_pool_t);

// The newest pool. Before the first qstr_init (the supervisor prints messages before any run) the built-in
// strings are all there is.
const qstr_pool_t *newest_pool() {
    const qstr_pool_t *pool = HV_STATE_VM(last_pool);
    return pool != nullptr ? pool : &hv_qstr_const_pool;
}

// The built-in interned string of each one-byte ASCII text, or 0: built on the first lookup of such a text (the
// constant pools never change). A text is interned at most once, so a built-in one is the answer whatever the
// run has interned, and one that is not built in need not be looked for in the constant pools.
uint16_t built_in_char_qstr[128];
bool built_in_char_qstr_ready = false;
// The run-time interned string of each one-byte ASCII text that is not built in, or 0 (not interned in this run,
// or a number too large for the table, which the search then finds). Set where qstr_from_strn issues the number,
// cleared by qstr_reset, so single characters from indexing and iteration are found without a search.
uint16_t run_time_char_qstr[128];

void find_built_in_chars() {
    for (const qstr_pool_t *pool = &hv_qstr_const_pool; pool != nullptr; pool = pool->prev) {
        for (size_t at = 0; at < pool->len; ++at) {
            uint8_t c = (uint8_t)pool->qstrs[at][0];
            if (pool->lengths[at] == 1 && c < 128) {
                built_in_char_qstr[c] = uint16_t(pool->total_prev_len + at);
            }
        }
    }
    built_in_char_qstr_ready = true;
}

// A two-bits-per-text filter over the texts of every interned string, placed by their wide hash: a text whose two
// bits are not both set is not interned, so most lookups of texts that are not interned (the new strings a program
// builds) end without a search. With the built-in strings alone about one in twenty such lookups goes on to search.
// Rebuilt from all pools on the first use after a reset, then kept up to date by qstr_from_strn, the only place
// that issues numbers.
constexpr unsigned FILTER_LOG2_BITS = 13;
uint32_t interned_filter[(1u << FILTER_LOG2_BITS) / 32];
bool interned_filter_ready = false;

inline uint32_t filter_bit(uint32_t wide_hash, uint32_t mix) { return (wide_hash * mix) >> (32 - FILTER_LOG2_BITS); }
constexpr uint32_t FILTER_MIXES[2] = {0x9E3779B1u, 0x85EBCA77u};

inline void filter_add(uint32_t wide_hash) {
    for (uint32_t mix : FILTER_MIXES) {
        uint32_t bit = filter_bit(wide_hash, mix);
        interned_filter[bit / 32] |= 1u << (bit % 32);
    }
}

inline bool filter_may_hold(uint32_t wide_hash) {
    for (uint32_t mix : FILTER_MIXES) {
        uint32_t bit = filter_bit(wide_hash, mix);
        if (((interned_filter[bit / 32] >> (bit % 32)) & 1) == 0) {
            return false;
        }
    }
    return true;
}

void build_interned_filter() {
    memset(interned_filter, 0, sizeof(interned_filter));
    for (const qstr_pool_t *pool = newest_pool(); pool != nullptr; pool = pool->prev) {
        for (size_t at = 0; at < pool->len; ++at) {
            filter_add(qstr_compute_wide_hash((const uint8_t *)pool->qstrs[at], pool->lengths[at]));
        }
    }
    interned_filter_ready = true;
}

inline qstr_hash_t narrow_hash(uint32_t wide_hash) { return qstr_hash_of_wide(wide_hash); }

// The pool that holds q; q must be a valid number. The built-in numbers are in the constant pools whatever the run
// has interned.
const qstr_pool_t *pool_of(qstr q) {
    if (q < hv_qstr_const_pool.total_prev_len + hv_qstr_const_pool.len) {
        return q < hv_qstr_const_pool.total_prev_len ? &hv_qstr_const_pool_static : &hv_qstr_const_pool;
    }
    const qstr_pool_t *pool = newest_pool();
    while (q < pool->total_prev_len) {
        pool = pool->prev;
    }
    if (q - pool->total_prev_len >= pool->len) {
        // A number from an earlier run, or never issued.
        __builtin_trap();
    }
    return pool;
}

// Whether `pool` is one of the constant pools (which are never written).
bool is_const_pool(const qstr_pool_t *pool) {
    return pool == &hv_qstr_const_pool || pool == &hv_qstr_const_pool_static;
}

// Space for `n` bytes in the current chunk, or null after forgetting a chunk that cannot grow.
char *chunk_space(size_t n) {
    char *chunk = HV_STATE_VM(qstr_last_chunk);
    if (chunk == nullptr) {
        return nullptr;
    }
    size_t used = HV_STATE_VM(qstr_last_used);
    size_t alloc = HV_STATE_VM(qstr_last_alloc);
    if (used + n <= alloc) {
        return chunk + used;
    }
    if (m_realloc_maybe(chunk, alloc + n, false) != nullptr) {
        HV_STATE_VM(qstr_last_alloc) = alloc + n;
        return chunk + used;
    }
    // It cannot grow: give back its unused tail and start a new chunk.
    (void)m_realloc_maybe(chunk, used, false);
    HV_STATE_VM(qstr_last_chunk) = nullptr;
    return nullptr;
}

}  // namespace

void qstr_init(void) { qstr_reset(); }

void qstr_reset(void) {
    HV_STATE_VM(last_pool) = &hv_qstr_const_pool;
    HV_STATE_VM(qstr_last_chunk) = nullptr;
    HV_STATE_VM(qstr_last_alloc) = 0;
    HV_STATE_VM(qstr_last_used) = 0;
    interned_filter_ready = false;
    memset(run_time_char_qstr, 0, sizeof(run_time_char_qstr));
}

qstr_hash_t qstr_compute_hash(const uint8_t *data, size_t len) {
    return narrow_hash(qstr_compute_wide_hash(data, len));
}

qstr qstr_find_strn(const char *str, size_t len) {
    if (len == 0 || len > QSTR_MAX_LEN) {
        return len == 0 ? HV_QSTR_ : HV_QSTRnull;
    }
    return qstr_find_strn_hashed(str, len, qstr_compute_wide_hash((const uint8_t *)str, len));
}

qstr qstr_find_strn_hashed(const char *str, size_t len, uint32_t wide_hash) {
    if (len == 0) {
        return HV_QSTR_;
    }
    if (len > QSTR_MAX_LEN) {
        return HV_QSTRnull;
    }
    const qstr_pool_t *last_pool = nullptr;  // the search ends before it
    if (len == 1 && (uint8_t)str[0] < 128) {
        if (!built_in_char_qstr_ready) {
            find_built_in_chars();
        }
        if (qstr q = built_in_char_qstr[(uint8_t)str[0]]) {
            return q;
        }
        if (qstr q = run_time_char_qstr[(uint8_t)str[0]]) {
            return q;
        }
        const qstr_pool_t *newest = newest_pool();
        if (newest->total_prev_len + newest->len <= UINT16_MAX + 1u) {
            return HV_QSTRnull;  // every number this run issued fits the table
        }
        last_pool = &hv_qstr_const_pool;  // the constant pools are the oldest two
    }
    if (!interned_filter_ready) {
        build_interned_filter();
    }
    if (!filter_may_hold(wide_hash)) {
        return HV_QSTRnull;
    }
    qstr_hash_t hash = narrow_hash(wide_hash);
    for (const qstr_pool_t *pool = newest_pool(); pool != last_pool; pool = pool->prev) {
        if (pool->len == 0) {
            continue;
        }
        size_t low = 0;
        size_t high = pool->len - 1;
        if (pool->is_sorted) {
            while (high - low > 1) {
                size_t mid = (low + high) / 2;
                // Most steps are settled by the first byte (len is at least 1 here), without the call.
                uint8_t first = (uint8_t)str[0], theirs = (uint8_t)pool->qstrs[mid][0];
                int cmp = first != theirs ? int(first) - int(theirs) : strncmp(str, pool->qstrs[mid], len);
                if (cmp > 0) {
                    low = mid;
                } else {
                    high = mid;
                }
            }
        }
        // The candidates are the entries with the same hash byte, which memchr finds a word or more at a time.
        const qstr_hash_t *hashes = pool->hashes;
        const qstr_hash_t *end = hashes + high + 1;
        for (const qstr_hash_t *h = hashes + low; h < end; ++h) {
            h = (const qstr_hash_t *)memchr(h, hash, size_t(end - h));
            if (h == nullptr) {
                break;
            }
            size_t at = size_t(h - hashes);
            if (pool->lengths[at] == len && memcmp(pool->qstrs[at], str, len) == 0) {
                return pool->total_prev_len + at;
            }
        }
    }
    return HV_QSTRnull;
}

qstr qstr_from_str(const char *str) { return qstr_from_strn(str, strlen(str)); }

qstr qstr_from_ascii_char(uint8_t c) {
    if (built_in_char_qstr_ready && c < 128) {
        if (qstr q = built_in_char_qstr[c]) {
            return q;
        }
        if (qstr q = run_time_char_qstr[c]) {
            return q;
        }
    }
    char text = char(c);
    return qstr_from_strn(&text, 1);
}

qstr qstr_from_strn(const char *str, size_t len) {
    qstr q = qstr_find_strn(str, len);
    if (q != HV_QSTRnull) {
        return q;
    }
    if (len > QSTR_MAX_LEN) {
        hv_raise_RuntimeError(HV_ERROR_TEXT("name too long"));
    }
    size_t n = len + 1;
    char *dest = chunk_space(n);
    if (dest == nullptr) {
        size_t size = n > QSTR_CHUNK_MIN ? n : QSTR_CHUNK_MIN;
        char *chunk = (char *)m_malloc_maybe_without_collect(size);
        if (chunk == nullptr) {
            size = n;
            chunk = (char *)m_malloc_maybe_without_collect(size);
            if (chunk == nullptr) {
                m_malloc_fail(n);
            }
        }
        HV_STATE_VM(qstr_last_chunk) = chunk;
        HV_STATE_VM(qstr_last_alloc) = size;
        HV_STATE_VM(qstr_last_used) = 0;
        dest = chunk;
    }
    memcpy(dest, str, len);
    dest[len] = 0;
    HV_STATE_VM(qstr_last_used) += n;
    uint32_t wide_hash = qstr_compute_wide_hash((const uint8_t *)dest, len);
    qstr_hash_t hash = narrow_hash(wide_hash);

    const qstr_pool_t *last = newest_pool();
    if (last->len >= last->alloc) {
        size_t new_alloc = last->alloc * 2;
        qstr_pool_t *pool = (qstr_pool_t *)m_malloc_maybe(POOL_HEADER_BYTES + new_alloc * (sizeof(const char *) + 2));
        if (pool == nullptr) {
            // The string's bytes stay in a forgotten chunk; no number is issued.
            HV_STATE_VM(qstr_last_chunk) = nullptr;
            m_malloc_fail(new_alloc);
        }
        pool->prev = last;
        pool->total_prev_len = last->total_prev_len + last->len;
        pool->is_sorted = 0;
        pool->alloc = new_alloc;
        pool->len = 0;
        pool->hashes = (qstr_hash_t *)(pool->qstrs + new_alloc);
        pool->lengths = (qstr_len_t *)(pool->hashes + new_alloc);
        HV_STATE_VM(last_pool) = pool;
        last = pool;
    }
    // The newest pool is a run-time pool here: the constant pools are full (len >= alloc) by construction.
    qstr_pool_t *pool = const_cast<qstr_pool_t *>(last);
    if (is_const_pool(pool)) {
        __builtin_trap();
    }
    size_t at = pool->len;
    pool->hashes[at] = hash;
    pool->lengths[at] = (qstr_len_t)len;
    pool->qstrs[at] = dest;
    pool->len = at + 1;
    if (interned_filter_ready) {
        filter_add(wide_hash);
    }
    qstr issued = pool->total_prev_len + at;
    if (len == 1 && (uint8_t)dest[0] < 128 && issued <= UINT16_MAX) {
        run_time_char_qstr[(uint8_t)dest[0]] = uint16_t(issued);
    }
    return issued;
}

qstr_hash_t qstr_hash(qstr q) {
    const qstr_pool_t *pool = pool_of(q);
    return pool->hashes[q - pool->total_prev_len];
}

size_t qstr_len(qstr q) {
    const qstr_pool_t *pool = pool_of(q);
    return pool->lengths[q - pool->total_prev_len];
}

const char *qstr_str(qstr q) {
    const qstr_pool_t *pool = pool_of(q);
    return pool->qstrs[q - pool->total_prev_len];
}

const uint8_t *qstr_data(qstr q, size_t *len) {
    const qstr_pool_t *pool = pool_of(q);
    size_t at = q - pool->total_prev_len;
    *len = pool->lengths[at];
    return (const uint8_t *)pool->qstrs[at];
}
