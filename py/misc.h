// Basic definitions shared by the whole interpreter core: the allocation wrappers over the collected heap,
// references to compressed messages, and a few counting helpers.
//
// Every allocation of the system goes through m_malloc_helper. Blocks come back zero-filled, so m_malloc0 is
// m_malloc. A request for 0 bytes answers null and never raises. The raising forms raise MemoryError through
// m_malloc_fail and never return null.
#pragma once

#include <stddef.h>
#include <stdint.h>

// Flag bits of m_malloc_helper.
enum : unsigned {
    M_MALLOC_RAISE_ERROR = 2,     // raise MemoryError on failure instead of answering null
    M_MALLOC_COLLECT = 4,         // the contents are scanned for pointers by the collector
    M_MALLOC_WITH_FINALISER = 8,  // the block runs its object's __del__ when it dies
};

void *m_malloc_helper(size_t num_bytes, unsigned flags);
void *m_malloc(size_t num_bytes);
void *m_malloc0(size_t num_bytes);
void *m_malloc_maybe(size_t num_bytes);
void *m_malloc_without_collect(size_t num_bytes);
void *m_malloc_maybe_without_collect(size_t num_bytes);
void *m_malloc_with_finaliser(size_t num_bytes);
// Keeps the block's scan and finaliser choices; moves it if needed.
void *m_realloc(void *ptr, size_t new_num_bytes);
void *m_realloc_maybe(void *ptr, size_t new_num_bytes, bool allow_move);
void m_free(void *ptr);
// Raises MemoryError: "memory allocation failed, heap is locked" during a collection, else
// "memory allocation failed, allocating %u bytes".
[[noreturn]] void m_malloc_fail(size_t num_bytes);

// Byte count of `num` elements of `size` bytes; a product that does not fit saturates to SIZE_MAX, which no
// allocation can satisfy, so an overflowing request reports memory exhaustion instead of wrapping.
inline size_t m_array_size(size_t size, size_t num) {
    size_t bytes;
    return __builtin_mul_overflow(size, num, &bytes) ? SIZE_MAX : bytes;
}

// Bytes of a record of `header` bytes followed by `num` elements of `size` bytes, saturating as above.
inline size_t m_var_size(size_t header, size_t size, size_t num) {
    size_t bytes;
    return __builtin_add_overflow(header, m_array_size(size, num), &bytes) ? SIZE_MAX : bytes;
}

#define m_new(type, num) ((type *)(m_malloc(m_array_size(sizeof(type), (num)))))
#define m_new0(type, num) m_new(type, num)
#define m_new_maybe(type, num) ((type *)(m_malloc_maybe(m_array_size(sizeof(type), (num)))))
#define m_new_obj(type) (m_new(type, 1))
#define m_new_obj_maybe(type) (m_new_maybe(type, 1))
#define m_new_obj_with_finaliser(type) ((type *)(m_malloc_with_finaliser(sizeof(type))))
#define m_renew(type, ptr, old_num, new_num) ((type *)(m_realloc((ptr), m_array_size(sizeof(type), (new_num)))))
#define m_renew_maybe(type, ptr, old_num, new_num, allow_move) \
    ((type *)(m_realloc_maybe((ptr), m_array_size(sizeof(type), (new_num)), (allow_move))))
#define m_del(type, ptr, num) ((void)(num), m_free(ptr))
#define m_del_obj(type, ptr) (m_free(ptr))

// Compressed messages. A message is referred to by a pointer to its record: byte 0 is the expanded length,
// the bit stream follows (see supervisor/shared/translate/translate.h). Message literals are written
// HV_ERROR_TEXT("text") in the sources; the build collects and compresses every one of them, and the macro
// resolves at compile time to the compressed record of that text. A literal the build did not compress is a
// compile error. Messages are format strings (%q, %d, %s ...), so a literal percent sign is written "%%".
typedef struct compressed_string {
    uint8_t data;  // expanded length in bytes
    // `tail`, the bit stream, follows directly (generated records are hv_compressed_message_t<N>)
} compressed_string_t;
typedef const compressed_string_t *hv_rom_error_text_t;

#include "genhdr/compressed_messages.generated.h"  // hv_error_text_lookup and the message records

#define HV_ERROR_TEXT(text) (hv_error_text_lookup(text))

#define HV_ARRAY_SIZE(a) (sizeof(a) / sizeof((a)[0]))
