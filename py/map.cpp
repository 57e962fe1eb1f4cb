// Hash maps and sets: lookup, insertion, removal and growth.
//
// Both containers share the list of table sizes and the probing rule: start at hash mod alloc, step one
// slot at a time, wrap at the end; an empty slot ends the probe, a deleted slot is remembered so that an
// insertion reuses the earliest one on the probe path. A removal leaves an empty slot when the next slot is
// empty (no probe can pass through it) and a deleted marker otherwise.
//
// Wide tables. A table of 256 slots or more has more slots than the interned strings' 8-bit hash has values,
// and a table that grows only when full makes a search for an absent key walk most of it. Such a table indexes
// strings and tuples by a wider hash (all 32 bits of the string hash, the items' wide hashes combined), spreads
// every hash over the slots by a multiplicative mix, and grows once its entries and deleted markers would fill
// more than three quarters of it. Its block holds one word past the last slot: the count of deleted markers.
// Smaller tables follow the plain rules above, so the slot order of small dicts and sets, and the compactness
// of namespaces, are those of the narrow hash and growth at full.
#include "py/map.h"

#include <string.h>

#include "py/misc.h"
#include "py/obj.h"
#include "py/objstr.h"
#include "py/objtuple.h"
#include "py/objtype.h"
#include "py/qstr.h"
#include "py/runtime.h"
#include "py/stackctrl.h"

const uint16_t hash_allocation_sizes[34] = {0, 2, 4, 6, 8, 10, 12, 17, 23, 29, 37, 47, 59, 73, 97, 127, 167, 223, 293,
    389, 521, 691, 919, 1223, 1627, 2161, 3229, 4831, 7243, 10861, 16273, 24407, 36607, 54907};

size_t get_hash_alloc_greater_or_equal_to(size_t x) {
    for (uint16_t size : hash_allocation_sizes) {
        if (size >= x) {
            return size;
        }
    }
    // Past the table: grow by half, keeping the size odd.
    return (x + x / 2) | 1;
}

namespace {

inline bool is_qstr_key(hv_obj_t o) { return hv_obj_is_qstr(o); }

constexpr size_t WIDE_TABLE_MIN_ALLOC = 256;
// Tables of interned keys up to this size are searched by a scan of all their slots.
constexpr size_t SCANNED_TABLE_MAX_ALLOC = 17;
inline bool is_wide(size_t alloc) { return alloc >= WIDE_TABLE_MIN_ALLOC; }

// Slots of a table block: a wide table has its count of deleted markers past the last slot. A size beyond any
// memory stays beyond it, so the allocation fails instead of wrapping round to a small block.
inline size_t table_slots(size_t alloc) { return is_wide(alloc) && alloc != SIZE_MAX ? alloc + 1 : alloc; }

template <typename Elem>
Elem *new_table(size_t alloc) {
    return (Elem *)m_malloc(m_array_size(sizeof(Elem), table_slots(alloc)));
}

inline hv_obj_t &deleted_word(hv_map_elem_t *table, size_t alloc) { return table[alloc].key; }
inline hv_obj_t &deleted_word(hv_obj_t *table, size_t alloc) { return table[alloc]; }

// The count is kept as a small-integer word (a new block's zero word counts 0), so the collector never takes it
// for a pointer.
template <typename Elem>
size_t deleted_markers(Elem *table, size_t alloc) {
    if (!is_wide(alloc)) {
        return 0;
    }
    hv_obj_t w = deleted_word(table, alloc);
    return w == HV_OBJ_NULL ? 0 : size_t(HV_OBJ_SMALL_INT_VALUE(w));
}

template <typename Elem>
void count_deleted_markers(Elem *table, size_t alloc, ptrdiff_t change) {
    if (is_wide(alloc)) {
        ptrdiff_t count = ptrdiff_t(deleted_markers(table, alloc)) + change;
        deleted_word(table, alloc) = HV_OBJ_NEW_SMALL_INT(hv_int_t(count < 0 ? 0 : count));
    }
}

// Whether one more entry in an empty slot would take a wide table's entries and deleted markers past three
// quarters of its slots.
template <typename Elem>
bool wide_table_needs_room(Elem *table, size_t alloc, size_t used) {
    return is_wide(alloc) && (used + deleted_markers(table, alloc) + 1) * 4 > alloc * 3;
}

// The size a table takes when it must make room for one more entry. A narrow table steps up the size list; a
// wide one (or one becoming wide) takes a size that leaves it at most three quarters full, or keeps its size
// when deleted markers, which the rehash drops, took most of the room.
size_t roomier_alloc(size_t alloc, size_t used) {
    size_t next = get_hash_alloc_greater_or_equal_to(alloc + 1);
    if (!is_wide(next)) {
        return next;
    }
    if (is_wide(alloc) && (used + 1) * 2 <= alloc) {
        return alloc;
    }
    size_t need = used + 1 + (used + 1) / 3 + 1;
    return need > next ? get_hash_alloc_greater_or_equal_to(need) : next;
}

// The slots a table made for `n` entries gets: exactly `n` while that is a narrow table, else enough for them to
// fill no more than three quarters of it (a size beyond any memory stays beyond it).
size_t alloc_for_entries(size_t n) {
    if (!is_wide(n)) {
        return n;
    }
    size_t alloc;
    return __builtin_add_overflow(n, n / 3 + 1, &alloc) ? SIZE_MAX : alloc;
}

// Where a wide table's probe starts: the hash mixed by a multiplication and scaled to the table by its top bits,
// so neighbouring hashes (consecutive integers) land apart and no division is needed.
inline size_t wide_start(uint32_t hash, size_t alloc) { return size_t((uint64_t(hash * 0x9E3779B1u) * alloc) >> 32); }

// The hash of a key as an unsigned 32-bit number; interned strings use their stored hash when allowed.
inline uint32_t key_hash(hv_obj_t key, bool qstr_shortcut) {
    if (qstr_shortcut && is_qstr_key(key)) {
        return qstr_hash(HV_OBJ_QSTR_VALUE(key));
    }
    if (hv_obj_is_small_int(key)) {
        return uint32_t(HV_OBJ_SMALL_INT_VALUE(key));  // what the hash operation answers for it
    }
    if (hv_obj_is_type(key, &hv_type_str)) {
        return uint32_t(hv_obj_str_get_hash(key));  // likewise
    }
    hv_obj_t h = hv_unary_op(HV_UNARY_OP_HASH, key);
    return uint32_t(HV_OBJ_SMALL_INT_VALUE(h));
}

uint32_t wide_key_hash(hv_obj_t key, const uint32_t *narrow_known);

// Whether a wide table indexes the object by a hash of its contents: a string, bytes, or a tuple or an object
// of a type that shares the tuple's hash (named tuples).
bool hashes_by_content(hv_obj_t o) {
    if (hv_obj_is_qstr(o)) {
        return true;
    }
    if (!hv_obj_is_obj(o) || o == HV_OBJ_NULL) {
        return false;
    }
    const hv_obj_type_t *type = hv_obj_get_type(o);
    return type == &hv_type_str || type == &hv_type_bytes
           || HV_OBJ_TYPE_GET_SLOT_OR_NULL(type, unary_op) == hv_obj_tuple_unary_op;
}

uint32_t text_wide_hash(hv_obj_t s) {
    size_t len;
    const char *data = hv_obj_str_get_data(s, &len);
    return qstr_compute_wide_hash((const uint8_t *)data, len);
}

// The items' wide hashes combined in order (the rounds of xxHash32), so tuples that differ only in the order
// or the sum of their items still differ.
uint32_t tuple_wide_hash(hv_obj_t tuple) {
    hv_cstack_check();  // items may be tuples nested to any depth
    size_t len;
    hv_obj_t *items;
    hv_obj_tuple_get(tuple, &len, &items);
    uint32_t acc = 0x165667B1u + uint32_t(len);
    for (size_t i = 0; i < len; ++i) {
        acc += wide_key_hash(items[i], nullptr) * 0x85EBCA77u;
        acc = (acc << 13) | (acc >> 19);
        acc *= 0x9E3779B1u;
    }
    return acc;
}

// The hash a wide table indexes a key by. Equal keys must get equal hashes: strings (interned words and str
// records alike) hash by their text, bytes by their bytes, tuples and the types that share the tuple's hash by
// their items; an instance of a class derived from str or tuple whose hash is its native value's hash hashes
// as that value; everything else by the hash operation.
uint32_t wide_key_hash(hv_obj_t key, const uint32_t *narrow_known) {
    if (hv_obj_is_small_int(key)) {
        return uint32_t(HV_OBJ_SMALL_INT_VALUE(key));
    }
    if (is_qstr_key(key)) {
        return text_wide_hash(key);
    }
    if (!hv_obj_is_obj(key)) {
        return narrow_known != nullptr ? *narrow_known : key_hash(key, false);
    }
    const hv_obj_type_t *type = ((const hv_obj_base_t *)key)->type;
    if (type == &hv_type_str || type == &hv_type_bytes) {
        const hv_obj_str_t *s = (const hv_obj_str_t *)HV_OBJ_TO_PTR(key);
        return qstr_compute_wide_hash(s->data, s->len);
    }
    if (hashes_by_content(key)) {
        return type == &hv_type_str || type == &hv_type_bytes ? text_wide_hash(key) : tuple_wide_hash(key);
    }
    uint32_t narrow = narrow_known != nullptr ? *narrow_known : key_hash(key, false);
    if (type->flags & TYPEFLAG_USER_CLASS) {
        for (const hv_obj_type_t *native : {&hv_type_str, &hv_type_tuple}) {
            hv_obj_t base = hv_obj_cast_to_native_base(key, HV_OBJ_FROM_PTR(native));
            if (base != HV_OBJ_NULL && hashes_by_content(base) && key_hash(base, false) == narrow) {
                return wide_key_hash(base, &narrow);
            }
        }
    }
    return narrow;
}

// The wide hash, with the test for the commonest key that needs one (an exact str record) in line.
inline uint32_t wide_hash_of(hv_obj_t key, const uint32_t *narrow_known) {
    if (hv_obj_is_type(key, &hv_type_str)) {
        const hv_obj_str_t *s = (const hv_obj_str_t *)HV_OBJ_TO_PTR(key);
        return qstr_compute_wide_hash(s->data, s->len);
    }
    return wide_key_hash(key, narrow_known);
}

// The hashes of one looked-up key, each computed at most once: a probe may start in a narrow table and go on in
// a wide one after growth.
struct KeyHashes {
    hv_obj_t key;
    bool qstr_shortcut;
    bool have_narrow = false;
    bool have_wide = false;
    uint32_t narrow = 0;
    uint32_t wide = 0;

    size_t start(size_t alloc) {
        if (!is_wide(alloc)) {
            if (!have_narrow) {
                narrow = key_hash(key, qstr_shortcut);
                have_narrow = true;
            }
            return narrow % alloc;
        }
        if (!have_wide) {
            wide = wide_hash_of(key, have_narrow ? &narrow : nullptr);
            have_wide = true;
        }
        return wide_start(wide, alloc);
    }
};

// Where a key goes when a table is rebuilt.
inline size_t rebuilt_start(hv_obj_t key, bool qstr_shortcut, size_t alloc) {
    return is_wide(alloc) ? wide_start(wide_hash_of(key, nullptr), alloc) : key_hash(key, qstr_shortcut) % alloc;
}

// What the words of a stored key and the looked-up key settle without the equality operation.
enum class KeyMatch { no, yes, ask };

// Two small integers, or two strings (interned words or exact str records), compare without running any
// Python code: small integers are equal only as identical words, strings with different stored hashes differ
// and otherwise compare by their bytes. Every other pair is left to the equality operation.
KeyMatch quick_tuple_match(hv_obj_t stored, hv_obj_t key);

inline KeyMatch quick_key_match(hv_obj_t stored, hv_obj_t key) {
    if (hv_obj_is_small_int(stored) && hv_obj_is_small_int(key)) {
        return stored == key ? KeyMatch::yes : KeyMatch::no;
    }
    if (hv_obj_is_type(stored, &hv_type_str) && hv_obj_is_type(key, &hv_type_str)) {
        const hv_obj_str_t *a = (const hv_obj_str_t *)HV_OBJ_TO_PTR(stored);
        const hv_obj_str_t *b = (const hv_obj_str_t *)HV_OBJ_TO_PTR(key);
        if ((a->hash != 0 && b->hash != 0 && a->hash != b->hash) || a->len != b->len) {
            return KeyMatch::no;
        }
        return memcmp(a->data, b->data, a->len) == 0 ? KeyMatch::yes : KeyMatch::no;
    }
    if (hv_obj_is_str(stored) && hv_obj_is_str(key)) {
        return hv_obj_str_equal(stored, key) ? KeyMatch::yes : KeyMatch::no;
    }
    if (hv_obj_is_type(stored, &hv_type_tuple) && hv_obj_is_type(key, &hv_type_tuple)) {
        return quick_tuple_match(stored, key);
    }
    return KeyMatch::ask;
}

// Tuples of keys that settle without Python code settle item by item; an item pair that needs the equality
// operation leaves the whole comparison to it.
KeyMatch quick_tuple_match(hv_obj_t stored, hv_obj_t key) {
    const hv_obj_tuple_t *a = (const hv_obj_tuple_t *)HV_OBJ_TO_PTR(stored);
    const hv_obj_tuple_t *b = (const hv_obj_tuple_t *)HV_OBJ_TO_PTR(key);
    if (a->len != b->len) {
        return KeyMatch::no;
    }
    for (size_t i = 0; i < a->len; ++i) {
        if (a->items[i] == b->items[i]) {
            continue;
        }
        KeyMatch m = quick_key_match(a->items[i], b->items[i]);
        if (m != KeyMatch::yes) {
            return m;
        }
    }
    return KeyMatch::yes;
}

// The marker a removed entry leaves: empty when the next slot is empty (no probe passes through it),
// else a deleted marker that probes step over.
inline hv_obj_t marker_after(hv_obj_t next_key) { return next_key == HV_OBJ_NULL ? HV_OBJ_NULL : HV_OBJ_SENTINEL; }

inline hv_obj_t key_word(const hv_map_elem_t &e) { return e.key; }
inline hv_obj_t key_word(hv_obj_t e) { return e; }
inline hv_obj_t &key_ref(hv_map_elem_t &e) { return e.key; }
inline hv_obj_t &key_ref(hv_obj_t &e) { return e; }

// The probe of a hashed table, shared by maps and sets. Walks from the key's start slot: an empty slot ends
// it, deleted slots are stepped over (the earliest is remembered for an insertion), a matching key ends it.
// Answers the matching slot (`found` set), or with `add` the slot an insertion goes to (the earliest deleted
// one on the path, else the empty one that ended it), or null. With `add`, a table that is full without a
// deleted slot, or a wide table that an insertion into an empty slot would fill past three quarters, is given
// room by `grow` and the probe starts again in the new table. `table` and `alloc` are the
// record's own fields, so they follow the growth; `used_now` reads the entry count. Comparing may run Python
// code that changes the container; the probe then starts again on the table as it is now.
template <typename Elem, typename Match, typename Grow, typename Used>
Elem *probe(Elem *&table, size_t &alloc, hv_obj_t index, bool qstr_shortcut, bool add, Match matches, Grow grow,
    Used used_now, bool *found) {
    *found = false;
    if (alloc == 0 && !add) {
        return nullptr;  // an empty table allocates nothing for a lookup
    }
    KeyHashes hashes{index, qstr_shortcut};
    for (;;) {
        if (alloc == 0) {
            if (!add) {
                return nullptr;
            }
            grow();
        }
        Elem *const seen_table = table;
        const size_t seen_alloc = alloc;
        const size_t seen_used = used_now();
        size_t pos = hashes.start(alloc);
        if (table != seen_table || alloc != seen_alloc || used_now() != seen_used) {
            continue;  // the hash operation changed the container
        }
        size_t start = pos;
        Elem *avail = nullptr;
        for (;;) {
            Elem *slot = &table[pos];
            hv_obj_t k = key_word(*slot);
            if (k == HV_OBJ_NULL) {
                if (!add) {
                    return nullptr;
                }
                if (avail != nullptr) {
                    return avail;
                }
                if (wide_table_needs_room(table, alloc, used_now())) {
                    grow();
                    break;
                }
                return slot;
            }
            if (k == HV_OBJ_SENTINEL) {
                if (avail == nullptr) {
                    avail = slot;
                }
            } else {
                KeyMatch match = matches(k);
                if (match == KeyMatch::ask) {
                    match = hv_obj_equal(k, index) ? KeyMatch::yes : KeyMatch::no;
                    if (table != seen_table || alloc != seen_alloc || used_now() != seen_used) {
                        break;  // the comparison changed the container: start again
                    }
                }
                if (match == KeyMatch::yes) {
                    *found = true;
                    return slot;
                }
            }
            if (++pos == alloc) {
                pos = 0;
            }
            if (pos == start) {
                if (!add) {
                    return nullptr;
                }
                if (avail != nullptr) {
                    return avail;
                }
                grow();
                break;
            }
        }
    }
}

// Re-inserting the live entries into a new table: they are distinct and the table has neither deleted slots
// nor a full house, so each goes into the first empty slot of its probe path without any comparison.
template <typename Elem>
Elem *insert_distinct(Elem *table, size_t alloc, size_t pos) {
    while (key_word(table[pos]) != HV_OBJ_NULL) {
        if (++pos == alloc) {
            pos = 0;
        }
    }
    return &table[pos];
}

// Marks a removed slot by the key of the slot after it. In a wide table the deleted markers are counted, and
// when the removal leaves an empty slot, the deleted markers just before it become empty too: a probe that
// reached them would have gone on to the empty slot, and an insertion would have taken the first of them.
template <typename Elem>
void mark_removed(Elem *table, size_t alloc, Elem *slot) {
    size_t pos = size_t(slot - table);
    hv_obj_t marker = marker_after(key_word(table[(pos + 1) % alloc]));
    key_ref(*slot) = marker;
    if (!is_wide(alloc)) {
        return;
    }
    if (marker == HV_OBJ_SENTINEL) {
        count_deleted_markers(table, alloc, 1);
        return;
    }
    ptrdiff_t emptied = 0;
    for (;;) {
        pos = pos == 0 ? alloc - 1 : pos - 1;
        if (key_word(table[pos]) != HV_OBJ_SENTINEL) {
            break;
        }
        key_ref(table[pos]) = HV_OBJ_NULL;
        --emptied;
    }
    count_deleted_markers(table, alloc, emptied);
}

// Stores a new entry in a free slot and counts it; a key that is not interned ends the word-only comparison.
hv_map_elem_t *fill_new_slot(hv_map_t *map, hv_map_elem_t *slot, hv_obj_t key, hv_obj_t value) {
    if (slot->key == HV_OBJ_SENTINEL) {
        count_deleted_markers(map->table, map->alloc, -1);
    }
    slot->key = key;
    slot->value = value;
    map->used = map->used + 1;
    if (!is_qstr_key(key)) {
        map->all_keys_are_qstrs = 0;
    }
    return slot;
}

hv_map_elem_t *ordered_lookup(hv_map_t *map, hv_obj_t index, hv_map_lookup_kind_t kind, bool compare_only_ptrs) {
    if (compare_only_ptrs && kind == HV_MAP_LOOKUP) {
        // Comparing words runs no code, so the table stays as it is during the scan (method tables of the
        // built-in types are searched this way).
        const hv_map_elem_t *table = map->table;
        for (size_t i = 0, used = map->used; i < used; ++i) {
            if (table[i].key == index) {
                return &map->table[i];
            }
        }
        return nullptr;
    }
    // The table and its length are read afresh at every step: a comparison may run Python code that changes
    // the map.
    for (size_t i = 0; i < map->used; ++i) {
        hv_map_elem_t *table = map->table;
        size_t used = map->used;
        hv_obj_t k = table[i].key;
        bool match = k == index;
        if (!match && !compare_only_ptrs) {
            match = hv_obj_equal(k, index);
            if (map->table != table || map->used != used) {
                i = SIZE_MAX;  // the comparison changed the map: scan it again from the start
                continue;
            }
        }
        if (match) {
            if (kind != HV_MAP_LOOKUP_REMOVE_IF_FOUND) {
                return &table[i];
            }
            hv_obj_t value = table[i].value;
            --used;
            memmove(&table[i], &table[i + 1], (used - i) * sizeof(hv_map_elem_t));
            map->used = used;
            table[used].key = HV_OBJ_NULL;
            table[used].value = value;
            return &table[used];
        }
    }
    if (kind != HV_MAP_LOOKUP_ADD_IF_NOT_FOUND) {
        return nullptr;
    }
    if (map->used == map->alloc) {
        // Full: grow by exactly 4 slots. The new table is in hand before the map changes.
        size_t new_alloc = map->alloc + 4;
        hv_map_elem_t *table = (hv_map_elem_t *)m_realloc(map->table, m_array_size(sizeof(hv_map_elem_t), new_alloc));
        memset(&table[map->alloc], 0, 4 * sizeof(hv_map_elem_t));
        map->table = table;
        map->alloc = new_alloc;
    }
    return fill_new_slot(map, &map->table[map->used], index, HV_OBJ_NULL);
}

}  // namespace

void hv_map_init(hv_map_t *map, size_t n) {
    n = alloc_for_entries(n);
    map->table = n == 0 ? nullptr : new_table<hv_map_elem_t>(n);
    map->alloc = n;
    map->used = 0;
    map->all_keys_are_qstrs = 1;
    map->is_fixed = 0;
    map->is_ordered = 0;
}

void hv_map_init_fixed_table(hv_map_t *map, size_t n, const hv_obj_t *table) {
    map->alloc = n;
    map->used = n;
    map->all_keys_are_qstrs = 1;
    map->is_fixed = 1;
    map->is_ordered = 1;
    map->table = (hv_map_elem_t *)table;
}

void hv_map_deinit(hv_map_t *map) {
    if (!map->is_fixed) {
        m_free(map->table);
    }
    map->used = 0;
    map->alloc = 0;
}

void hv_map_clear(hv_map_t *map) {
    if (!map->is_fixed) {
        m_free(map->table);
    }
    map->alloc = 0;
    map->used = 0;
    map->all_keys_are_qstrs = 1;
    map->is_fixed = 0;
    map->table = nullptr;
}

hv_map_elem_t *hv_map_copy_table(const hv_map_t *map) {
    if (map->alloc == 0) {
        return nullptr;
    }
    hv_map_elem_t *table = new_table<hv_map_elem_t>(map->alloc);
    memcpy(table, map->table, table_slots(map->alloc) * sizeof(hv_map_elem_t));
    return table;
}

void hv_map_rehash(hv_map_t *map) {
    size_t old_alloc = map->alloc;
    size_t new_alloc = roomier_alloc(old_alloc, map->used);
    hv_map_elem_t *old_table = map->table;
    // Raises before anything changes when there is no memory.
    hv_map_elem_t *table = new_table<hv_map_elem_t>(new_alloc);
    map->alloc = new_alloc;
    map->table = table;
    // The count and the interned-keys flag are bit fields of the record: kept in registers while the entries
    // move, and written before a key's hash operation, which may run Python code that reads the map.
    size_t used = 0;
    bool all_qstrs = true;
    for (size_t i = 0; i < old_alloc; ++i) {
        hv_obj_t k = old_table[i].key;
        if (k != HV_OBJ_NULL && k != HV_OBJ_SENTINEL) {
            if (!hv_obj_is_small_int(k) && !is_qstr_key(k) && !hv_obj_is_type(k, &hv_type_str)) {
                map->used = used;
                map->all_keys_are_qstrs = all_qstrs;
            }
            hv_map_elem_t *slot = insert_distinct(table, new_alloc, rebuilt_start(k, true, new_alloc));
            slot->key = k;
            slot->value = old_table[i].value;
            ++used;
            all_qstrs = all_qstrs && is_qstr_key(k);
        }
    }
    map->used = used;
    map->all_keys_are_qstrs = all_qstrs;
    m_free(old_table);
}

hv_map_elem_t *hv_map_lookup(hv_map_t *map, hv_obj_t index, hv_map_lookup_kind_t lookup_kind) {
    // Kind 3 is for sets; a map treats it as a plain find.
    bool add = lookup_kind == HV_MAP_LOOKUP_ADD_IF_NOT_FOUND;
    bool remove = lookup_kind == HV_MAP_LOOKUP_REMOVE_IF_FOUND;
    if (!add && !remove) {
        lookup_kind = HV_MAP_LOOKUP;
    }

    bool compare_only_ptrs = map->all_keys_are_qstrs;
    if (compare_only_ptrs && !is_qstr_key(index)) {
        if (hv_obj_is_type(index, &hv_type_str)) {
            // A str object may equal an interned key: compare by value for this lookup.
            compare_only_ptrs = false;
        } else if (!add) {
            return nullptr;  // no stored key can equal it
        }
    }

    if (map->is_ordered) {
        return ordered_lookup(map, index, lookup_kind, compare_only_ptrs);
    }

    if (compare_only_ptrs && !add && map->alloc <= SCANNED_TABLE_MAX_ALLOC) {
        // A small table of interned keys holds the word at most once, so a scan of its slots finds what the
        // probe would find, without the hash and the division; a namespace that lacks the name (an instance
        // asked for a method) costs a few compares.
        hv_map_elem_t *table = map->table;
        for (size_t i = 0; i < map->alloc; ++i) {
            if (table[i].key == index) {
                if (remove) {
                    map->used = map->used - 1;
                    mark_removed(table, map->alloc, &table[i]);
                }
                return &table[i];
            }
        }
        return nullptr;
    }

    bool found;
    hv_map_elem_t *slot = probe(
        map->table, map->alloc, index, true, add,
        [&](hv_obj_t k) {
            if (k == index) {
                return KeyMatch::yes;
            }
            return compare_only_ptrs ? KeyMatch::no : quick_key_match(k, index);
        },
        [&] { hv_map_rehash(map); }, [&] { return size_t(map->used); }, &found);
    if (slot == nullptr) {
        return nullptr;
    }
    if (found) {
        if (remove) {
            map->used = map->used - 1;
            mark_removed(map->table, map->alloc, slot);
        }
        return slot;
    }
    return fill_new_slot(map, slot, index, HV_OBJ_NULL);
}

void hv_map_mark_slot_deleted(hv_map_t *map, hv_map_elem_t *slot) {
    slot->key = HV_OBJ_SENTINEL;
    slot->value = HV_OBJ_NULL;
    map->used = map->used - 1;
    count_deleted_markers(map->table, map->alloc, 1);
}

// ---- sets ----

void hv_set_init(hv_set_t *set, size_t n) {
    n = alloc_for_entries(n);
    set->alloc = n;
    set->used = 0;
    set->table = n == 0 ? nullptr : new_table<hv_obj_t>(n);
}

hv_obj_t *hv_set_copy_table(const hv_set_t *set) {
    if (set->alloc == 0) {
        return nullptr;
    }
    hv_obj_t *table = new_table<hv_obj_t>(set->alloc);
    memcpy(table, set->table, table_slots(set->alloc) * sizeof(hv_obj_t));
    return table;
}

void hv_set_rehash(hv_set_t *set) {
    size_t old_alloc = set->alloc;
    hv_obj_t *old_table = set->table;
    size_t new_alloc = roomier_alloc(old_alloc, set->used);
    hv_obj_t *table = new_table<hv_obj_t>(new_alloc);
    set->alloc = new_alloc;
    set->used = 0;
    set->table = table;
    for (size_t i = 0; i < old_alloc; ++i) {
        hv_obj_t e = old_table[i];
        if (e != HV_OBJ_NULL && e != HV_OBJ_SENTINEL) {
            *insert_distinct(table, new_alloc, rebuilt_start(e, false, new_alloc)) = e;
            ++set->used;
        }
    }
    m_free(old_table);
}

hv_obj_t hv_set_lookup(hv_set_t *set, hv_obj_t index, hv_map_lookup_kind_t lookup_kind) {
    bool add = (lookup_kind & HV_MAP_LOOKUP_ADD_IF_NOT_FOUND) != 0;
    bool remove = (lookup_kind & HV_MAP_LOOKUP_REMOVE_IF_FOUND) != 0;
    bool found;
    hv_obj_t *slot = probe(
        set->table, set->alloc, index, false, add, [&](hv_obj_t k) { return quick_key_match(k, index); },
        [&] { hv_set_rehash(set); }, [&] { return set->used; }, &found);
    if (slot == nullptr) {
        return HV_OBJ_NULL;
    }
    if (found) {
        hv_obj_t elem = *slot;
        if (remove) {
            --set->used;
            mark_removed(set->table, set->alloc, slot);
        }
        return elem;
    }
    if (*slot == HV_OBJ_SENTINEL) {
        count_deleted_markers(set->table, set->alloc, -1);
    }
    *slot = index;
    ++set->used;
    return index;
}

hv_obj_t hv_set_remove_first(hv_set_t *set) {
    for (size_t pos = 0; pos < set->alloc; ++pos) {
        if (hv_set_slot_is_filled(set, pos)) {
            hv_obj_t elem = set->table[pos];
            --set->used;
            mark_removed(set->table, set->alloc, &set->table[pos]);
            return elem;
        }
    }
    return HV_OBJ_NULL;
}

void hv_set_clear(hv_set_t *set) {
    m_free(set->table);
    set->alloc = 0;
    set->used = 0;
    set->table = nullptr;
}
