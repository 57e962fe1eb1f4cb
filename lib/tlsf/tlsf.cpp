// Two-Level Segregated Fit allocator: block layout, size classes, and the public operations.
#include "tlsf.h"

#include <stdint.h>
#include <string.h>

namespace {

// ---------------------------------------------------------------------------------------------
// Sizes and size classes.

constexpr size_t kWord = sizeof(size_t);
constexpr unsigned kAlignLog2 = 3;
constexpr size_t kAlign = size_t(1) << kAlignLog2;  // alignment of every block and payload

// Second level: 32 classes inside each power of two. Below kSmallSize the classes are linear
// and exact (one class per multiple of kAlign); from kSmallSize on, first level f holds the
// sizes [2^(f+7), 2^(f+8)) split into 32 equal classes.
constexpr unsigned kSlLog2 = 5;
constexpr unsigned kSlCount = 1u << kSlLog2;
constexpr unsigned kFlShift = kSlLog2 + kAlignLog2;
constexpr size_t kSmallSize = size_t(1) << kFlShift;

// Largest memory one allocator manages. It keeps the first-level bitmap within 32 bits and all
// size arithmetic (request rounding adds less than 1/32 of a size) free of overflow.
constexpr size_t kMaxManaged = size_t(1) << (sizeof(size_t) >= 8 ? 38 : 31);

constexpr size_t align_up(size_t x, size_t a) { return (x + (a - 1)) & ~(a - 1); }
constexpr size_t align_down(size_t x, size_t a) { return x & ~(a - 1); }

inline unsigned fls(size_t x) {  // index of the highest set bit; x != 0
    return unsigned(sizeof(unsigned long long) * 8 - 1) - unsigned(__builtin_clzll(x));
}
inline unsigned ffs(uint32_t x) {  // index of the lowest set bit; x != 0
    return unsigned(__builtin_ctz(x));
}

struct SizeClass {
    unsigned fl;
    unsigned sl;
};

// The class a block of `span` bytes is filed under.
inline SizeClass class_of(size_t span) {
    if (span < kSmallSize) {
        return {0, unsigned(span >> kAlignLog2)};
    }
    unsigned f = fls(span);
    return {f - (kFlShift - 1), unsigned(span >> (f - kSlLog2)) ^ kSlCount};
}

// Rounds a request up so that every block of its class is large enough for it.
inline size_t round_to_class(size_t span) {
    if (span >= kSmallSize) {
        span += (size_t(1) << (fls(span) - kSlLog2)) - 1;
    }
    return span;
}

// ---------------------------------------------------------------------------------------------
// Blocks.
//
// A block is a run of `span` bytes (a multiple of kAlign) that begins with its size word. The
// Block pointer is one word before that, so that `prev_phys` lies in the last word of the
// physically previous block; it is valid only while that block is free (then the word is not
// payload). The payload begins right after the size word and is kAlign-aligned; an allocated
// block's usable size is span - kWord. A free block also holds its free-list links.
//
// Invariants (tlsf_check verifies them):
// - spans are multiples of kAlign and at least kMinSpan; every pool ends with a sentinel block of
//   span 0 that is marked allocated;
// - kFree is set exactly for the blocks on the free lists; kPrevFree mirrors the kFree bit of
//   the physically previous block (clear for a pool's first block);
// - no two free blocks are adjacent (freeing merges at once);
// - a free block sits in the list of class_of(span); the bitmaps mark exactly the non-empty
//   lists.

struct Block {
    Block *prev_phys;
    size_t head;  // span | flags
    Block *next_free;
    Block *prev_free;
};

constexpr size_t kFree = 1;
constexpr size_t kPrevFree = 2;
constexpr size_t kFlagMask = kAlign - 1;
constexpr size_t kPayloadOffset = offsetof(Block, next_free);
// A free block keeps its size word, both links, and the next block's prev_phys word.
constexpr size_t kMinSpan = align_up(sizeof(Block), kAlign);

static_assert(offsetof(Block, head) == kWord, "size word follows prev_phys");
static_assert(kPayloadOffset == 2 * kWord, "payload follows the size word");
static_assert(kAlign >= kWord && (kFlagMask & (kFree | kPrevFree)) == (kFree | kPrevFree), "flags fit");
static_assert(kSmallSize / kSlCount == kAlign, "linear classes are exact");

inline size_t span_of(const Block *b) { return b->head & ~kFlagMask; }
inline bool is_free(const Block *b) { return (b->head & kFree) != 0; }
inline bool prev_is_free(const Block *b) { return (b->head & kPrevFree) != 0; }
inline Block *at(uintptr_t address) { return reinterpret_cast<Block *>(address); }
inline Block *next_phys(const Block *b) { return at(uintptr_t(b) + span_of(b)); }
inline void *payload_of(Block *b) { return reinterpret_cast<char *>(b) + kPayloadOffset; }
inline Block *block_of(void *payload) { return at(uintptr_t(payload) - kPayloadOffset); }

// The first block of the pool that begins at `mem`: its payload is the first kAlign boundary
// at least one word into the pool.
inline Block *first_block(uintptr_t mem) { return at(align_up(mem + kWord, kAlign) - 2 * kWord); }

// ---------------------------------------------------------------------------------------------
// Control structure: a fixed header, then one second-level bitmap per first-level class, then
// the list heads, fl_count * kSlCount of them. fl_count comes from the largest managed size.

struct Control {
    size_t max_span;  // largest block span that can exist
    void *first_pool;
    uint32_t fl_count;
    uint32_t fl_bitmap;
};

static_assert(sizeof(Control) % kAlign == 0, "bitmaps follow aligned");

constexpr size_t bitmaps_bytes(unsigned fl_count) { return align_up(fl_count * sizeof(uint32_t), kAlign); }
constexpr size_t control_bytes(unsigned fl_count) {
    return align_up(sizeof(Control) + bitmaps_bytes(fl_count) + fl_count * kSlCount * sizeof(Block *), kAlign);
}

inline Control *control_of(tlsf_t t) { return static_cast<Control *>(t); }
inline uint32_t *sl_bitmaps(Control *c) { return reinterpret_cast<uint32_t *>(c + 1); }
inline Block **list_head(Control *c, SizeClass k) {
    Block **heads = reinterpret_cast<Block **>(reinterpret_cast<char *>(c + 1) + bitmaps_bytes(c->fl_count));
    return &heads[k.fl * kSlCount + k.sl];
}

void insert_free(Control *c, Block *b) {
    SizeClass k = class_of(span_of(b));
    Block **head = list_head(c, k);
    b->prev_free = nullptr;
    b->next_free = *head;
    if (*head) {
        (*head)->prev_free = b;
    }
    *head = b;
    c->fl_bitmap |= 1u << k.fl;
    sl_bitmaps(c)[k.fl] |= 1u << k.sl;
}

// Takes a free block off its list; call before its span changes.
void remove_free(Control *c, Block *b) {
    if (b->next_free) {
        b->next_free->prev_free = b->prev_free;
    }
    if (b->prev_free) {
        b->prev_free->next_free = b->next_free;
        return;
    }
    SizeClass k = class_of(span_of(b));
    Block **head = list_head(c, k);
    *head = b->next_free;
    if (!*head) {
        sl_bitmaps(c)[k.fl] &= ~(1u << k.sl);
        if (!sl_bitmaps(c)[k.fl]) {
            c->fl_bitmap &= ~(1u << k.fl);
        }
    }
}

// The span a request of `size` bytes needs, or 0 when no block can be that large.
size_t request_span(const Control *c, size_t size) {
    if (size > c->max_span - kWord) {
        return 0;
    }
    size_t span = align_up(size + kWord, kAlign);
    return span < kMinSpan ? kMinSpan : span;
}

// A free block of at least `span` bytes from the first non-empty class that guarantees the fit.
Block *find_free(Control *c, size_t span) {
    SizeClass k = class_of(round_to_class(span));
    if (k.fl >= c->fl_count) {
        return nullptr;
    }
    uint32_t sl_map = sl_bitmaps(c)[k.fl] & (~0u << k.sl);
    if (!sl_map) {
        uint32_t fl_map = k.fl + 1 < 32 ? c->fl_bitmap & (~0u << (k.fl + 1)) : 0;
        if (!fl_map) {
            return nullptr;
        }
        k.fl = ffs(fl_map);
        sl_map = sl_bitmaps(c)[k.fl];
    }
    k.sl = ffs(sl_map);
    return *list_head(c, k);
}

// Marks an allocated block free, merges it with free neighbours and files the result.
void release(Control *c, Block *b) {
    b->head |= kFree;
    if (prev_is_free(b)) {
        Block *prev = b->prev_phys;
        remove_free(c, prev);
        prev->head += span_of(b);
        b = prev;
    }
    Block *next = next_phys(b);
    if (is_free(next)) {
        remove_free(c, next);
        b->head += span_of(next);
        next = next_phys(b);
    }
    next->head |= kPrevFree;
    next->prev_phys = b;
    insert_free(c, b);
}

// Cuts an allocated block down to `span` bytes when the rest can stand as a free block.
void trim_tail(Control *c, Block *b, size_t span) {
    size_t have = span_of(b);
    if (have - span < kMinSpan) {
        return;
    }
    Block *rest = at(uintptr_t(b) + span);
    rest->head = have - span;  // allocated, after an allocated block
    b->head = span | (b->head & kFlagMask);
    release(c, rest);
}

// Hands out a block just taken off its free list, keeping `span` bytes of it.
void *take(Control *c, Block *b, size_t span) {
    b->head &= ~kFree;
    next_phys(b)->head &= ~kPrevFree;
    trim_tail(c, b, span);
    return payload_of(b);
}

// ---------------------------------------------------------------------------------------------
// Consistency checks.

int check_chain(uintptr_t pool) {
    int faults = 0;
    Block *b = first_block(pool);
    bool prev_free = false;
    Block *prev = nullptr;
    for (;;) {
        size_t span = span_of(b);
        faults += prev_is_free(b) != prev_free;
        faults += prev_free && b->prev_phys != prev;
        faults += prev_free && is_free(b);  // adjacent free blocks were not merged
        if (span == 0) {
            faults += is_free(b);  // the sentinel is always allocated
            return faults;
        }
        faults += span < kMinSpan || span % kAlign != 0;
        faults += uintptr_t(payload_of(b)) % kAlign != 0;
        prev_free = is_free(b);
        prev = b;
        b = next_phys(b);
    }
}

int check_lists(Control *c) {
    int faults = 0;
    for (unsigned fl = 0; fl < c->fl_count; fl++) {
        uint32_t sl_map = sl_bitmaps(c)[fl];
        faults += ((c->fl_bitmap >> fl) & 1u) != (sl_map != 0);
        for (unsigned sl = 0; sl < kSlCount; sl++) {
            Block *b = *list_head(c, {fl, sl});
            faults += ((sl_map >> sl) & 1u) != (b != nullptr);
            faults += b && b->prev_free != nullptr;
            for (; b; b = b->next_free) {
                SizeClass k = class_of(span_of(b));
                faults += k.fl != fl || k.sl != sl;
                faults += !is_free(b) || prev_is_free(b);
                faults += span_of(b) < kMinSpan || span_of(b) > c->max_span;
                Block *next = next_phys(b);
                faults += is_free(next) || !prev_is_free(next) || next->prev_phys != b;
                faults += b->next_free && b->next_free->prev_free != b;
            }
        }
    }
    for (unsigned fl = c->fl_count; fl < 32; fl++) {
        faults += (c->fl_bitmap >> fl) & 1u;
    }
    return faults;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Public operations.

extern "C" {

size_t tlsf_size(void) { return control_bytes(class_of(align_down(kMaxManaged, kAlign)).fl + 1); }
size_t tlsf_pool_overhead(void) { return align_up(kWord, kAlign) + kWord; }
size_t tlsf_alloc_overhead(void) { return kWord; }

tlsf_t tlsf_create_with_pool(void *mem, size_t bytes, size_t max_bytes) {
    uintptr_t start = uintptr_t(mem);
    if (!mem || bytes > UINTPTR_MAX - start) {
        return nullptr;
    }
    size_t managed = max_bytes > bytes ? max_bytes : bytes;
    if (managed > kMaxManaged) {
        managed = kMaxManaged;
    }
    size_t max_span = align_down(managed, kAlign);
    if (max_span < kMinSpan) {
        return nullptr;
    }
    unsigned fl_count = class_of(max_span).fl + 1;
    uintptr_t control = align_up(start, kAlign);
    size_t size = control_bytes(fl_count);
    if (control - start > bytes || bytes - (control - start) < size) {
        return nullptr;
    }
    memset(reinterpret_cast<void *>(control), 0, size);  // empty lists, clear bitmaps
    Control *c = reinterpret_cast<Control *>(control);
    c->max_span = max_span;
    c->fl_count = fl_count;
    void *pool = reinterpret_cast<void *>(control + size);
    if (!tlsf_add_pool(c, pool, start + bytes - (control + size))) {
        return nullptr;
    }
    c->first_pool = pool;
    return c;
}

pool_t tlsf_add_pool(tlsf_t tlsf, void *mem, size_t bytes) {
    Control *c = control_of(tlsf);
    uintptr_t start = uintptr_t(mem);
    // Room for the alignment slack, the first block and the sentinel's size word.
    if (!c || !mem || bytes > UINTPTR_MAX - start || bytes < (kAlign - 1) + kMinSpan + kWord) {
        return nullptr;
    }
    Block *b = first_block(start);
    uintptr_t size_word = uintptr_t(&b->head);
    size_t span = align_down(start + bytes - kWord - size_word, kAlign);
    if (span < kMinSpan || span > c->max_span) {
        return nullptr;
    }
    b->head = span | kFree;
    Block *sentinel = next_phys(b);
    sentinel->head = kPrevFree;
    sentinel->prev_phys = b;
    insert_free(c, b);
    return mem;
}

pool_t tlsf_get_pool(tlsf_t tlsf) { return tlsf ? control_of(tlsf)->first_pool : nullptr; }

void *tlsf_malloc(tlsf_t tlsf, size_t size) {
    Control *c = control_of(tlsf);
    size_t span = c ? request_span(c, size) : 0;
    if (!span) {
        return nullptr;
    }
    Block *b = find_free(c, span);
    if (!b) {
        return nullptr;
    }
    remove_free(c, b);
    return take(c, b, span);
}

void *tlsf_memalign(tlsf_t tlsf, size_t align, size_t size) {
    Control *c = control_of(tlsf);
    if (!c || align == 0 || (align & (align - 1)) != 0) {
        return nullptr;
    }
    if (align <= kAlign) {
        return tlsf_malloc(tlsf, size);
    }
    size_t span = request_span(c, size);
    // Ask for enough to move the payload to the boundary and leave a free block in front.
    if (!span || align > c->max_span || span > c->max_span - align - kMinSpan) {
        return nullptr;
    }
    Block *b = find_free(c, span + align + kMinSpan);
    if (!b) {
        return nullptr;
    }
    remove_free(c, b);
    uintptr_t payload = uintptr_t(payload_of(b));
    uintptr_t aligned = align_up(payload, align);
    if (aligned != payload && aligned - payload < kMinSpan) {
        aligned = align_up(payload + kMinSpan, align);
    }
    size_t gap = aligned - payload;
    if (gap) {
        Block *rest = at(uintptr_t(b) + gap);
        rest->head = (span_of(b) - gap) | kFree | kPrevFree;
        rest->prev_phys = b;
        next_phys(rest)->prev_phys = rest;
        b->head = gap | (b->head & kFlagMask);
        insert_free(c, b);
        b = rest;
    }
    return take(c, b, span);
}

void tlsf_free(tlsf_t tlsf, void *ptr) {
    if (tlsf && ptr) {
        release(control_of(tlsf), block_of(ptr));
    }
}

void *tlsf_realloc(tlsf_t tlsf, void *ptr, size_t size) {
    Control *c = control_of(tlsf);
    if (!c) {
        return nullptr;
    }
    if (!ptr) {
        return tlsf_malloc(tlsf, size);
    }
    if (size == 0) {
        tlsf_free(tlsf, ptr);
        return nullptr;
    }
    size_t span = request_span(c, size);
    if (!span) {
        return nullptr;
    }
    Block *b = block_of(ptr);
    size_t have = span_of(b);
    if (span > have) {
        Block *next = next_phys(b);
        if (!is_free(next) || have + span_of(next) < span) {
            void *moved = tlsf_malloc(tlsf, size);
            if (moved) {
                size_t keep = have - kWord;
                memcpy(moved, ptr, keep < size ? keep : size);
                release(c, b);
            }
            return moved;
        }
        remove_free(c, next);
        b->head += span_of(next);
        next_phys(b)->head &= ~kPrevFree;
    }
    trim_tail(c, b, span);
    return ptr;
}

size_t tlsf_block_size(void *ptr) { return ptr ? span_of(block_of(ptr)) - kWord : 0; }

void tlsf_walk_pool(pool_t pool, void (*walker)(void *ptr, size_t size, int used, void *user), void *user) {
    if (!pool || !walker) {
        return;
    }
    for (Block *b = first_block(uintptr_t(pool)); span_of(b) != 0; b = next_phys(b)) {
        walker(payload_of(b), span_of(b) - kWord, !is_free(b), user);
    }
}

size_t tlsf_fit_size(tlsf_t tlsf, size_t size) {
    Control *c = control_of(tlsf);
    if (!c) {
        return 0;
    }
    if (size > c->max_span - kWord) {
        size = c->max_span - kWord;
    }
    size_t span = align_down(size + kWord, kAlign);
    if (span < kMinSpan) {
        return 0;
    }
    // The lower bound of the block's class: a request rounded up from there stays in the class.
    if (span >= kSmallSize) {
        span = align_down(span, size_t(1) << (fls(span) - kSlLog2));
    }
    return span - kWord;
}

size_t tlsf_pool_largest_fit(tlsf_t tlsf, pool_t pool) {
    size_t largest = 0;
    tlsf_walk_pool(
        pool,
        [](void *, size_t size, int used, void *user) {
            size_t *largest = (size_t *)user;
            if (!used && size > *largest) {
                *largest = size;
            }
        },
        &largest);
    return largest == 0 ? 0 : tlsf_fit_size(tlsf, largest);
}

int tlsf_check(tlsf_t tlsf) {
    Control *c = control_of(tlsf);
    if (!c) {
        return 1;
    }
    return check_lists(c) + (c->first_pool ? check_chain(uintptr_t(c->first_pool)) : 1);
}

int tlsf_check_pool(pool_t pool) { return pool ? check_chain(uintptr_t(pool)) : 1; }

}  // extern "C"
