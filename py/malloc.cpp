// The allocation wrappers over the collected heap. Every allocation of the system goes through
// m_malloc_helper; blocks come back zero-filled, so m_malloc0 is m_malloc.
#include <string.h>

#include "py/gc.h"
#include "py/misc.h"
#include "py/runtime.h"

// A size of 0 answers null before the heap is asked, even with M_MALLOC_RAISE_ERROR, so null from
// a raising wrapper means an empty request, not a failure.
void *m_malloc_helper(size_t num_bytes, unsigned flags) {
    if (num_bytes == 0) {
        return nullptr;
    }
    unsigned gc_flags = 0;
    if (flags & M_MALLOC_WITH_FINALISER) {
        gc_flags |= GC_ALLOC_FLAG_HAS_FINALISER;
    }
    // The sense flips here: callers opt in to collection while gc_alloc is told to opt out, so
    // flags of 0 forbid it.
    if (!(flags & M_MALLOC_COLLECT)) {
        gc_flags |= GC_ALLOC_FLAG_DO_NOT_COLLECT;
    }
    void *p = gc_alloc(num_bytes, gc_flags);
    if (p == nullptr && (flags & M_MALLOC_RAISE_ERROR)) {
        m_malloc_fail(num_bytes);
    }
    return p;
}

void *m_malloc(size_t num_bytes) { return m_malloc_helper(num_bytes, M_MALLOC_RAISE_ERROR | M_MALLOC_COLLECT); }

void *m_malloc0(size_t num_bytes) { return m_malloc(num_bytes); }

// Null means a zero size or a failed allocation; the caller tells them apart by num_bytes.
void *m_malloc_maybe(size_t num_bytes) { return m_malloc_helper(num_bytes, M_MALLOC_COLLECT); }

void *m_malloc_without_collect(size_t num_bytes) { return m_malloc_helper(num_bytes, M_MALLOC_RAISE_ERROR); }

void *m_malloc_maybe_without_collect(size_t num_bytes) { return m_malloc_helper(num_bytes, 0); }

void *m_malloc_with_finaliser(size_t num_bytes) {
    return m_malloc_helper(num_bytes, M_MALLOC_RAISE_ERROR | M_MALLOC_COLLECT | M_MALLOC_WITH_FINALISER);
}

void *m_realloc(void *ptr, size_t new_num_bytes) {
    void *p = gc_realloc(ptr, new_num_bytes, true);
    // Null is an accepted answer for size 0; for 16 bytes it raises MemoryError.
    if (p == nullptr && new_num_bytes != 0) {
        m_malloc_fail(new_num_bytes);
    }
    return p;
}

// Never raises by itself: the caller must test for null before overwriting its old pointer.
void *m_realloc_maybe(void *ptr, size_t new_num_bytes, bool allow_move) {
    return gc_realloc(ptr, new_num_bytes, allow_move);
}

void m_free(void *ptr) { gc_free(ptr); }

void m_malloc_fail(size_t num_bytes) {
    // Tested first, so that a locked heap is reported as the cause instead of the requested size.
    if (gc_is_locked()) {
        hv_raise_msg(&hv_type_MemoryError, HV_ERROR_TEXT("memory allocation failed, heap is locked"));
    }
    hv_raise_msg_varg(
        &hv_type_MemoryError, HV_ERROR_TEXT("memory allocation failed, allocating %u bytes"), (unsigned)num_bytes);
}
