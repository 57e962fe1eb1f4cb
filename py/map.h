// Hash maps and sets: the associative containers of dicts, namespaces, class and instance attributes,
// keyword arguments (maps) and of set and frozenset (sets).
//
// A map is either hashed (open addressing, linear probing, table sizes from a fixed list, growth only when
// an insertion finds the table 100 % full; tables of 256 slots or more index by a wider hash and grow at three
// quarters, see map.cpp) or ordered (entries packed at the front in insertion order and
// searched linearly; grows by 4 slots). A slot whose key is HV_OBJ_NULL is empty; HV_OBJ_SENTINEL marks a
// deleted entry that probing must step over. The map never raises on its own: "not found" is a null
// result, and only growth can raise (MemoryError from the heap), leaving the map as it was.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "py/obj.h"

typedef struct hv_map_elem_t {
    hv_obj_t key;
    hv_obj_t value;
} hv_map_elem_t;

// Invariants: `used` <= `alloc`; `table` is null exactly when `alloc` is 0 (for maps that own it);
// all_keys_are_qstrs is set only while every key inserted since the last reset is an interned-string word;
// an ordered map has its `used` entries in slots 0 .. used-1; a fixed map's table belongs to someone else and
// is only ever looked up.
typedef struct hv_map_t {
    size_t all_keys_are_qstrs : 1;
    size_t is_fixed : 1;
    size_t is_ordered : 1;
    size_t used : (8 * sizeof(size_t) - 3);
    size_t alloc;
    hv_map_elem_t *table;
} hv_map_t;

static_assert(sizeof(hv_map_t) == 12, "a map record is three words");

// First word of a constant table made at build time: all three flag bits set and `used` entries.
#define HV_MAP_FIXED_HEADER(n) .all_keys_are_qstrs = 1, .is_fixed = 1, .is_ordered = 1, .used = (n), .alloc = (n)

typedef struct hv_set_t {
    size_t alloc;
    size_t used;
    hv_obj_t *table;
} hv_set_t;

typedef enum hv_map_lookup_kind_t {
    HV_MAP_LOOKUP = 0,
    HV_MAP_LOOKUP_ADD_IF_NOT_FOUND = 1,
    HV_MAP_LOOKUP_REMOVE_IF_FOUND = 2,
    HV_MAP_LOOKUP_ADD_IF_NOT_FOUND_OR_REMOVE_IF_FOUND = 3,  // sets only
} hv_map_lookup_kind_t;

// The allocation sizes of hashed tables, in order of growth.
extern const uint16_t hash_allocation_sizes[34];
size_t get_hash_alloc_greater_or_equal_to(size_t x);

inline bool hv_map_slot_is_filled(const hv_map_t *map, size_t pos) {
    hv_obj_t k = map->table[pos].key;
    return k != HV_OBJ_NULL && k != HV_OBJ_SENTINEL;
}

inline bool hv_set_slot_is_filled(const hv_set_t *set, size_t pos) {
    hv_obj_t k = set->table[pos];
    return k != HV_OBJ_NULL && k != HV_OBJ_SENTINEL;
}

// A map with room for `n` entries: `n` slots, or for 256 and more a wide table they fill three quarters of.
void hv_map_init(hv_map_t *map, size_t n);
void hv_map_init_fixed_table(hv_map_t *map, size_t n, const hv_obj_t *table);
void hv_map_deinit(hv_map_t *map);
void hv_map_clear(hv_map_t *map);
// The slot of `index`, a new slot (key set, value HV_OBJ_NULL) or null; see hv_map_lookup_kind_t. A removed
// entry's slot still holds the removed value.
hv_map_elem_t *hv_map_lookup(hv_map_t *map, hv_obj_t index, hv_map_lookup_kind_t lookup_kind);
void hv_map_rehash(hv_map_t *map);
// Turns a filled slot of a hashed map into a deleted marker and uncounts its entry (a dict's popitem).
void hv_map_mark_slot_deleted(hv_map_t *map, hv_map_elem_t *slot);
// A new block holding a copy of the map's hashed table (null for a map without slots), for a copy of the map
// of the same size.
hv_map_elem_t *hv_map_copy_table(const hv_map_t *map);

// A set with room for `n` elements, sized as for maps.
void hv_set_init(hv_set_t *set, size_t n);
// The element found or inserted, or HV_OBJ_NULL. Kind bit 0 adds, bit 1 removes.
hv_obj_t hv_set_lookup(hv_set_t *set, hv_obj_t index, hv_map_lookup_kind_t lookup_kind);
void hv_set_rehash(hv_set_t *set);
hv_obj_t *hv_set_copy_table(const hv_set_t *set);
hv_obj_t hv_set_remove_first(hv_set_t *set);
void hv_set_clear(hv_set_t *set);
