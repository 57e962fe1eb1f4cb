// Two-Level Segregated Fit pool allocator.
//
// Serves malloc/free/realloc from one or more caller-supplied memory pools in constant time:
// free blocks sit in size classes (a first level by power of two, 32 second-level classes
// inside each), a pair of bitmaps finds the smallest non-empty class that is guaranteed to
// fit, and a freed block is merged at once with its free neighbours.
//
// All state lives in the memory handed in: the control structure at the start of the memory
// given to tlsf_create_with_pool, block headers inside the pools. Nothing is allocated from
// the host and nothing is locked; callers serialise access to one allocator.
//
// Every returned block is aligned to 8 bytes (tlsf_memalign gives larger alignments). Requests
// that cannot be served, including absurd sizes near SIZE_MAX, answer null.
#ifndef ONDREL_LIB_TLSF_TLSF_H
#define ONDREL_LIB_TLSF_TLSF_H

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef void *tlsf_t;  // an allocator (its control structure)
typedef void *pool_t;  // a pool added to an allocator (the memory given for it)

// Places the control structure at the start of `mem` and makes the rest of the `bytes` the
// first pool. `max_bytes` is the largest memory size the allocator must be able to manage
// (the size of the largest pool that will ever be added); the control structure is sized for
// it. A `max_bytes` smaller than `bytes` is taken as `bytes`. Answers null when the memory is
// too small for the control structure and one block, or when it is larger than the allocator
// can manage.
tlsf_t tlsf_create_with_pool(void *mem, size_t bytes, size_t max_bytes);

// Adds `bytes` at `mem` as a further pool. Answers the pool, or null when the memory is too
// small for one block or larger than the `max_bytes` the allocator was created for.
pool_t tlsf_add_pool(tlsf_t tlsf, void *mem, size_t bytes);

// The first pool (the one made by tlsf_create_with_pool).
pool_t tlsf_get_pool(tlsf_t tlsf);

// A block of at least `size` bytes aligned to 8, or null. A zero size gives a minimum block.
void *tlsf_malloc(tlsf_t tlsf, size_t size);

// A block of at least `size` bytes aligned to `align` (a power of two), or null (also for an
// alignment that is not a power of two). The block is freed with tlsf_free.
void *tlsf_memalign(tlsf_t tlsf, size_t align, size_t size);

// Returns a block from tlsf_malloc/tlsf_memalign/tlsf_realloc; null is ignored.
void tlsf_free(tlsf_t tlsf, void *ptr);

// Resizes a block, keeping its contents up to the smaller of both sizes. Grows in place when
// the block after it is free and large enough, shrinks in place always. Answers the block, or
// null when it cannot be served (the old block is then untouched). A null `ptr` is
// tlsf_malloc; a zero `size` frees the block and answers null.
void *tlsf_realloc(tlsf_t tlsf, void *ptr, size_t size);

// Usable bytes of an allocated block (at least what was asked for); 0 for null.
size_t tlsf_block_size(void *ptr);

// Calls `walker` for every block of the pool in address order with the block's start, its
// usable size (as tlsf_block_size answers for it) and whether it is allocated. The walker must
// not allocate or free in the pool. A null walker visits nothing.
void tlsf_walk_pool(pool_t pool, void (*walker)(void *ptr, size_t size, int used, void *user), void *user);

// The largest request tlsf_malloc is guaranteed to serve from a free block whose size (as the
// walker reports it) is `size`: good-fit rounding means a block serves somewhat less than its
// full size. 0 when no request fits.
size_t tlsf_fit_size(tlsf_t tlsf, size_t size);

// The largest request tlsf_malloc is guaranteed to serve now from the free blocks of `pool`: the fit size of
// its largest free block, 0 when none is free.
size_t tlsf_pool_largest_fit(tlsf_t tlsf, pool_t pool);

// Consistency checks for tests and debugging. 0 when sound, otherwise the number of faults
// found. tlsf_check checks the free lists and the blocks of the first pool; tlsf_check_pool
// checks the chain of blocks of one pool.
int tlsf_check(tlsf_t tlsf);
int tlsf_check_pool(pool_t pool);

// Bytes of the largest control structure (the one for the largest manageable memory).
size_t tlsf_size(void);
// Bytes of a pool not available to blocks when the pool's start and size are multiples of 8.
size_t tlsf_pool_overhead(void);
// Bytes each allocated block costs beyond its usable size.
size_t tlsf_alloc_overhead(void);

#ifdef __cplusplus
}
#endif

#endif  // ONDREL_LIB_TLSF_TLSF_H
