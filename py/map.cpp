// Hash maps and sets: lookup, insertion, removal and growth.
//
// Both containers share the list of table sizes and the probing rule: start at hash mod alloc, step one
// slot at a time, wrap at the end; an empty slot ends the probe, a deleted slot is remembered so that an
// insertion reuses the earliest one on the probe path. A removal leaves an empty slot when the next slot is
// empty (no probe can pass through it) and a deleted marker otherwise.
#include "py/map.h"

#include <string.h>

#include "py/misc.h"
#include "py/obj.h"
#include "py/qstr.h"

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

// The hash of a key as an unsigned 32-bit number; interned strings use their stored hash when allowed.
inline uint32_t key_hash(hv_obj_t key, bool qstr_shortcut) {
    if (qstr_shortcut && is_qstr_key(key)) {
        return qstr_hash(HV_OBJ_QSTR_VALUE(key));
    }
    if (hv_obj_is_small_int(key)) {
        return uint32_t(HV_OBJ_SMALL_INT_VALUE(key));  // what the hash operation answers for it
    }
    hv_obj_t h = hv_unary_op(HV_UNARY_OP_HASH, key);
    return uint32_t(HV_OBJ_SMALL_INT_VALUE(h));
}

// What the words of a stored key and the looked-up key settle without the equality operation.
enum class KeyMatch { no, yes, ask };

// Two small integers, or two strings (interned words or exact str records), compare without running any
// Python code: small integers are equal only as identical words, strings with different stored hashes differ
// and otherwise compare by their bytes. Every other pair is left to the equality operation.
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
    return KeyMatch::ask;
}

// The marker a removed entry leaves: empty when the next slot is empty (no probe passes through it),
// else a deleted marker that probes step over.
inline hv_obj_t marker_after(hv_obj_t next_key) { return next_key == HV_OBJ_NULL ? HV_OBJ_NULL : HV_OBJ_SENTINEL; }

inline hv_obj_t key_word(const hv_map_elem_t &e) { return e.key; }
inline hv_obj_t key_word(hv_obj_t e) { return e; }

// The probe of a hashed table, shared by maps and sets. Walks from the key's hash mod alloc: an empty slot ends
// it, deleted slots are stepped over (the earliest is remembered for an insertion), a matching key ends it.
// Answers the matching slot (`found` set), or with `add` the slot an insertion goes to (the earliest deleted
// one on the path, else the empty one that ended it), or null. With `add`, a table that is full without a
// deleted slot is grown by `grow` and the probe starts again in the new table. `table` and `alloc` are the
// record's own fields, so they follow the growth; `used_now` reads the entry count. Comparing may run Python
// code that changes the container; the probe then starts again on the table as it is now.
template <typename Elem, typename Match, typename Grow, typename Used>
Elem *probe(Elem *&table, size_t &alloc, hv_obj_t index, bool qstr_shortcut, bool add, Match matches, Grow grow,
    Used used_now, bool *found) {
    *found = false;
    if (alloc == 0 && !add) {
        return nullptr;  // an empty table allocates nothing for a lookup
    }
    uint32_t hash = key_hash(index, qstr_shortcut);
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
        size_t pos = hash % alloc;
        size_t start = pos;
        Elem *avail = nullptr;
        for (;;) {
            Elem *slot = &table[pos];
            hv_obj_t k = key_word(*slot);
            if (k == HV_OBJ_NULL) {
                if (!add) {
                    return nullptr;
                }
                return avail != nullptr ? avail : slot;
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
Elem *insert_distinct(Elem *table, size_t alloc, uint32_t hash) {
    size_t pos = hash % alloc;
    while (key_word(table[pos]) != HV_OBJ_NULL) {
        if (++pos == alloc) {
            pos = 0;
        }
    }
    return &table[pos];
}

// The marker for a removed slot, by the key of the slot after it.
template <typename Elem>
inline hv_obj_t marker_for(const Elem *table, size_t alloc, const Elem *slot) {
    return marker_after(key_word(table[(size_t(slot - table) + 1) % alloc]));
}

// Stores a new entry in a free slot and counts it; a key that is not interned ends the word-only comparison.
hv_map_elem_t *fill_new_slot(hv_map_t *map, hv_map_elem_t *slot, hv_obj_t key, hv_obj_t value) {
    slot->key = key;
    slot->value = value;
    map->used = map->used + 1;
    if (!is_qstr_key(key)) {
        map->all_keys_are_qstrs = 0;
    }
    return slot;
}

hv_map_elem_t *ordered_lookup(hv_map_t *map, hv_obj_t index, hv_map_lookup_kind_t kind, bool compare_only_ptrs) {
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
    if (n == 0) {
        map->table = nullptr;
    } else {
        map->table = (hv_map_elem_t *)m_malloc(m_array_size(sizeof(hv_map_elem_t), n));
    }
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

void hv_map_rehash(hv_map_t *map) {
    size_t old_alloc = map->alloc;
    size_t new_alloc = get_hash_alloc_greater_or_equal_to(old_alloc + 1);
    hv_map_elem_t *old_table = map->table;
    // Raises before anything changes when there is no memory.
    hv_map_elem_t *new_table = (hv_map_elem_t *)m_malloc(m_array_size(sizeof(hv_map_elem_t), new_alloc));
    map->alloc = new_alloc;
    map->used = 0;
    map->all_keys_are_qstrs = 1;
    map->table = new_table;
    for (size_t i = 0; i < old_alloc; ++i) {
        hv_obj_t k = old_table[i].key;
        if (k != HV_OBJ_NULL && k != HV_OBJ_SENTINEL) {
            fill_new_slot(map, insert_distinct(new_table, new_alloc, key_hash(k, true)), k, old_table[i].value);
        }
    }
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
            slot->key = marker_for(map->table, map->alloc, slot);
        }
        return slot;
    }
    return fill_new_slot(map, slot, index, HV_OBJ_NULL);
}

// ---- sets ----

void hv_set_init(hv_set_t *set, size_t n) {
    set->alloc = n;
    set->used = 0;
    set->table = n == 0 ? nullptr : (hv_obj_t *)m_malloc(m_array_size(sizeof(hv_obj_t), n));
}

void hv_set_rehash(hv_set_t *set) {
    size_t old_alloc = set->alloc;
    hv_obj_t *old_table = set->table;
    size_t new_alloc = get_hash_alloc_greater_or_equal_to(old_alloc + 1);
    hv_obj_t *new_table = (hv_obj_t *)m_malloc(m_array_size(sizeof(hv_obj_t), new_alloc));
    set->alloc = new_alloc;
    set->used = 0;
    set->table = new_table;
    for (size_t i = 0; i < old_alloc; ++i) {
        hv_obj_t e = old_table[i];
        if (e != HV_OBJ_NULL && e != HV_OBJ_SENTINEL) {
            *insert_distinct(new_table, new_alloc, key_hash(e, false)) = e;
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
            *slot = marker_for(set->table, set->alloc, slot);
        }
        return elem;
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
            set->table[pos] = marker_for(set->table, set->alloc, &set->table[pos]);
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
