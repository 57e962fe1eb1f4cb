// Hash maps and sets: probing, removal markers, growth, ordered and fixed tables, the interned-key fast
// path, failed growth, and a long random run against std::unordered_map / std::unordered_set.
#include <gtest/gtest.h>

#include <map>
#include <random>
#include <set>
#include <string>
#include <unordered_map>

#include "py/map.h"
#include "py/misc.h"
#include "py/nlr.h"
#include "py/obj.h"
#include "py/objexcept.h"
#include "py/objstr.h"
#include "py/qstr.h"
#include "tests/unit/heap/heap_fixture.h"

namespace {

using Map = HeapTest;

hv_obj_t I(hv_int_t v) { return HV_OBJ_NEW_SMALL_INT(v); }
hv_obj_t Q(qstr q) { return HV_OBJ_NEW_QSTR(q); }
// Index of an entry by pointer distance, so `e` must be non-null and point into the table `m` has
// now, not one it had before growing.
size_t slot_of(const hv_map_t &m, const hv_map_elem_t *e) { return size_t(e - m.table); }

// Keys whose hash is chosen by the test and whose hash and equality calls are counted.
struct key_t {
    // First member, so that a pointer to the key can be used as a pointer to an object and its
    // type found there.
    hv_obj_base_t base;
    hv_int_t hash;
    hv_int_t id;  // keys with the same id are equal
};
// Globals that outlive a test, which is why SetUp sets them back to zero.
int hash_calls = 0;
int equal_calls = 0;
hv_obj_t key_unary_op(hv_unary_op_t op, hv_obj_t o) {
    if (op != HV_UNARY_OP_HASH) {
        return HV_OBJ_NULL;
    }
    ++hash_calls;
    return I(((key_t *)o)->hash);
}
// Declared ahead because the type below names it, while its body needs the type to recognise its
// operands.
hv_obj_t key_binary_op(hv_binary_op_t op, hv_obj_t lhs, hv_obj_t rhs);
HV_DEFINE_CONST_OBJ_TYPE(key_type, HV_QSTR_, 0, unary_op, key_unary_op, binary_op, key_binary_op);
// A comparison may run Python code that changes the container being searched: the next comparison of a key
// clears `mutate_map`, or adds `mutate_adds` small-integer keys to it (once).
hv_map_t *mutate_map = nullptr;
// Zero selects clearing the map instead of adding to it.
size_t mutate_adds = 0;
void mutate_once() {
    // Disarms itself before touching the map. The search that restarts after the change compares
    // keys again, and would otherwise change the map at each comparison.
    hv_map_t *m = mutate_map;
    mutate_map = nullptr;
    if (mutate_adds == 0) {
        hv_map_clear(m);
    }
    for (size_t i = 0; i < mutate_adds; ++i) {
        // Keys count up from 1000, well away from the small hashes the test keys use, and carry a
        // value so that they look like ordinary entries.
        hv_map_lookup(m, I(hv_int_t(1000 + i)), HV_MAP_LOOKUP_ADD_IF_NOT_FOUND)->value = I(1);
    }
}

// Compares by id alone, so two separate objects can be equal, and keys with the same hash can
// differ. The right operand's type is checked before its fields are read, since a small integer
// may be compared with a key.
hv_obj_t key_binary_op(hv_binary_op_t op, hv_obj_t lhs, hv_obj_t rhs) {
    if (op != HV_BINARY_OP_EQUAL || !hv_obj_is_type(rhs, &key_type)) {
        return HV_OBJ_NULL;
    }
    // The change comes before the answer, so when the caller gets the result, the table it was
    // searching may have been emptied or replaced.
    if (mutate_map != nullptr) {
        mutate_once();
    }
    ++equal_calls;
    return hv_obj_new_bool(((key_t *)lhs)->id == ((key_t *)rhs)->id);
}
hv_obj_t make_key(hv_int_t hash, hv_int_t id) {
    key_t *k = (key_t *)hv_obj_malloc_helper(sizeof(key_t), &key_type);
    k->hash = hash;
    k->id = id;
    return HV_OBJ_FROM_PTR(k);
}

class MapTest : public HeapTest {
protected:
    void SetUp() override {
        HeapTest::SetUp();
        hash_calls = equal_calls = 0;
        gc_disable();  // the maps of a test live on this stack frame, not in a root
    }
};

// ---- hashed maps ----

TEST_F(MapTest, EmptyMapAllocatesNothingUntilTheFirstInsertion) {
    hv_map_t m;
    hv_map_init(&m, 0);
    // Lookups and removals on a map without a table must answer null and leave it without one.
    EXPECT_EQ(m.table, nullptr);
    EXPECT_EQ(hv_map_lookup(&m, I(1), HV_MAP_LOOKUP), nullptr);
    EXPECT_EQ(hv_map_lookup(&m, I(1), HV_MAP_LOOKUP_REMOVE_IF_FOUND), nullptr);
    EXPECT_EQ(m.alloc, 0u);
    EXPECT_EQ(m.table, nullptr);
    hv_map_elem_t *e = hv_map_lookup(&m, I(1), HV_MAP_LOOKUP_ADD_IF_NOT_FOUND);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->key, I(1));
    // A new entry comes back with a null value. Callers use this to tell an insertion from a key
    // that was already there.
    EXPECT_EQ(e->value, HV_OBJ_NULL);
    EXPECT_EQ(m.alloc, 2u);
    EXPECT_EQ(m.used, 1u);
    EXPECT_FALSE(m.all_keys_are_qstrs);
}

TEST_F(MapTest, GrowsOnlyWhenFullThroughTheSizeTable) {
    hv_map_t m;
    hv_map_init(&m, 0);
    // After inserting k keys the table has this many slots.
    const size_t expected[] = {2, 2, 4, 4, 6, 6, 8, 8, 10, 10, 12, 12, 17, 17, 17, 17, 17, 23};
    for (size_t k = 0; k < HV_ARRAY_SIZE(expected); ++k) {
        hv_map_lookup(&m, I(hv_int_t(k) * 7), HV_MAP_LOOKUP_ADD_IF_NOT_FOUND)->value = I(hv_int_t(k));
        ASSERT_EQ(m.alloc, expected[k]) << "after " << k + 1 << " keys";
    }
    // Each growth places the keys anew, so all of them are looked up again after the last one.
    for (size_t k = 0; k < HV_ARRAY_SIZE(expected); ++k) {
        hv_map_elem_t *e = hv_map_lookup(&m, I(hv_int_t(k) * 7), HV_MAP_LOOKUP);
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(e->value, I(hv_int_t(k)));
    }
    // A lookup of an absent key in a full table visits every slot and answers null.
    hv_map_t full;
    // Two keys fill the two slots, so no empty slot ends the probe and the search has to notice
    // that it has come round to its start.
    hv_map_init(&full, 0);
    hv_map_lookup(&full, I(0), HV_MAP_LOOKUP_ADD_IF_NOT_FOUND);
    hv_map_lookup(&full, I(1), HV_MAP_LOOKUP_ADD_IF_NOT_FOUND);
    EXPECT_EQ(hv_map_lookup(&full, I(2), HV_MAP_LOOKUP), nullptr);
}

TEST_F(MapTest, SizeTableAndItsContinuation) {
    // 54907 is answered by itself; past it the size is worked out. Both larger cases equal x + x /
    // 2 + 1: 54908 + 27454 + 1 = 82363 and 100000 + 50000 + 1 = 150001.
    const struct {
        size_t x, size;
    } cases[] = {{0, 0}, {1, 2}, {3, 4}, {13, 17}, {54907, 54907}, {54908, 82363}, {100000, 150001}};
    for (auto c : cases) {
        EXPECT_EQ(get_hash_alloc_greater_or_equal_to(c.x), c.size) << c.x;
    }
}

TEST_F(MapTest, RemovalLeavesEmptyOrDeletedMarkerAndMarkersAreReused) {
    hv_map_t m;
    hv_map_init(&m, 8);
    // Keys 1, 9 and 17 all start at slot 1 of 8 and take slots 1, 2, 3.
    for (hv_int_t k : {1, 9, 17}) {
        hv_map_lookup(&m, I(k), HV_MAP_LOOKUP_ADD_IF_NOT_FOUND)->value = I(k * 10);
    }
    EXPECT_EQ(slot_of(m, hv_map_lookup(&m, I(17), HV_MAP_LOOKUP)), 3u);

    // The last of the run: its next slot is empty, so it becomes empty; the value stays readable.
    hv_map_elem_t *e = hv_map_lookup(&m, I(17), HV_MAP_LOOKUP_REMOVE_IF_FOUND);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(slot_of(m, e), 3u);
    EXPECT_EQ(e->key, HV_OBJ_NULL);
    EXPECT_EQ(e->value, I(170));
    EXPECT_EQ(m.used, 2u);

    // The first of the run: slot 2 is occupied, so slot 1 becomes a deleted marker and 9 stays findable.
    e = hv_map_lookup(&m, I(1), HV_MAP_LOOKUP_REMOVE_IF_FOUND);
    EXPECT_EQ(slot_of(m, e), 1u);
    // An empty slot here would end the probe for 9, which also starts at slot 1, before it reached
    // slot 2.
    EXPECT_EQ(e->key, HV_OBJ_SENTINEL);
    EXPECT_EQ(hv_map_lookup(&m, I(9), HV_MAP_LOOKUP)->value, I(90));
    EXPECT_EQ(hv_map_lookup(&m, I(1), HV_MAP_LOOKUP), nullptr);
    EXPECT_EQ(hv_map_lookup(&m, I(1), HV_MAP_LOOKUP_REMOVE_IF_FOUND), nullptr);

    // A new key probing from slot 1 takes the marker, the earliest free slot on its path.
    e = hv_map_lookup(&m, I(25), HV_MAP_LOOKUP_ADD_IF_NOT_FOUND);
    EXPECT_EQ(slot_of(m, e), 1u);
    // The live keys are now 9 and 25; the marker was not counted, so reusing it brings the count
    // from 1 to 2.
    EXPECT_EQ(m.used, 2u);
    // Slot 3 is empty, so removing 9 empties slot 2; 25 is still found, not inserted again.
    e = hv_map_lookup(&m, I(9), HV_MAP_LOOKUP_REMOVE_IF_FOUND);
    EXPECT_EQ(e->key, HV_OBJ_NULL);
    EXPECT_EQ(hv_map_lookup(&m, I(9), HV_MAP_LOOKUP), nullptr);
    e = hv_map_lookup(&m, I(25), HV_MAP_LOOKUP_ADD_IF_NOT_FOUND);
    EXPECT_EQ(slot_of(m, e), 1u);
    EXPECT_EQ(m.used, 1u);
}

TEST_F(MapTest, FullTableWithAMarkerReusesItInsteadOfGrowing) {
    hv_map_t m;
    hv_map_init(&m, 4);
    for (hv_int_t k : {0, 1, 2, 3}) {
        hv_map_lookup(&m, I(k), HV_MAP_LOOKUP_ADD_IF_NOT_FOUND);
    }
    hv_map_lookup(&m, I(1), HV_MAP_LOOKUP_REMOVE_IF_FOUND);                      // slot 2 is occupied: a marker
    hv_map_elem_t *e = hv_map_lookup(&m, I(6), HV_MAP_LOOKUP_ADD_IF_NOT_FOUND);  // starts at slot 2, wraps
    EXPECT_EQ(slot_of(m, e), 1u);
    EXPECT_EQ(m.alloc, 4u);
    EXPECT_EQ(hv_map_lookup(&m, I(6), HV_MAP_LOOKUP), e);
}

TEST_F(MapTest, NegativeHashIsReducedAsUnsigned) {
    hv_map_t m;
    hv_map_init(&m, 23);
    hv_obj_t k = make_key(-5, 1);
    hv_map_elem_t *e = hv_map_lookup(&m, k, HV_MAP_LOOKUP_ADD_IF_NOT_FOUND);
    // As an unsigned 32-bit number -5 is 4294967291, which leaves 7 when divided by 23.
    EXPECT_EQ(slot_of(m, e), (0xFFFFFFFFu - 4) % 23);  // 7, where -5 mod 23 would be 18
    // A second object with the same hash and id must lead to the same slot, which shows that
    // lookups reduce the hash as insertions do.
    EXPECT_EQ(hv_map_lookup(&m, make_key(-5, 1), HV_MAP_LOOKUP), e);
}

// The combined kind toggles membership in a set. On a map it must neither insert, so the table
// stays unallocated, nor remove, so the count stays at 1.
TEST_F(MapTest, KindThreeOnAMapIsAPlainFind) {
    hv_map_t m;
    hv_map_init(&m, 0);
    hv_map_elem_t *e = hv_map_lookup(&m, I(4), HV_MAP_LOOKUP_ADD_IF_NOT_FOUND_OR_REMOVE_IF_FOUND);
    EXPECT_EQ(e, nullptr);
    EXPECT_EQ(m.alloc, 0u);
    hv_map_lookup(&m, I(4), HV_MAP_LOOKUP_ADD_IF_NOT_FOUND);
    EXPECT_NE(hv_map_lookup(&m, I(4), HV_MAP_LOOKUP_ADD_IF_NOT_FOUND_OR_REMOVE_IF_FOUND), nullptr);
    EXPECT_EQ(m.used, 1u);
}

// Every filled slot's key is found again, and `used` counts the filled slots.
void expect_consistent(hv_map_t *m) {
    size_t filled = 0;
    for (size_t i = 0; i < m->alloc; ++i) {
        if (hv_map_slot_is_filled(m, i)) {
            ++filled;
            hv_obj_t k = m->table[i].key;
            EXPECT_EQ(hv_map_lookup(m, k, HV_MAP_LOOKUP), &m->table[i]);
        }
    }
    EXPECT_EQ(filled, size_t(m->used));
}

TEST_F(MapTest, ComparisonThatChangesTheMapRestartsTheSearch) {
    for (bool ordered : {false, true}) {
        for (size_t adds : {0u, 1u, 30u}) {
            for (hv_map_lookup_kind_t kind :
                {HV_MAP_LOOKUP, HV_MAP_LOOKUP_ADD_IF_NOT_FOUND, HV_MAP_LOOKUP_REMOVE_IF_FOUND}) {
                SCOPED_TRACE(testing::Message() << "ordered " << ordered << ", adds " << adds << ", kind " << kind);
                hv_map_t m;
                hv_map_init(&m, 0);
                m.is_ordered = ordered;
                hv_obj_t a = make_key(5, 1), b = make_key(5, 2);
                hv_map_lookup(&m, a, HV_MAP_LOOKUP_ADD_IF_NOT_FOUND)->value = I(1);
                hv_map_lookup(&m, b, HV_MAP_LOOKUP_ADD_IF_NOT_FOUND)->value = I(2);
                mutate_map = &m;
                mutate_adds = adds;
                hv_map_elem_t *e = hv_map_lookup(&m, make_key(5, 3), kind);
                EXPECT_EQ(e == nullptr, kind != HV_MAP_LOOKUP_ADD_IF_NOT_FOUND);
                if (e != nullptr) {
                    EXPECT_EQ(e->value, HV_OBJ_NULL);
                    e->value = I(3);
                }
                mutate_map = nullptr;
                expect_consistent(&m);
                EXPECT_EQ(hv_map_lookup(&m, make_key(5, 3), HV_MAP_LOOKUP) != nullptr,
                    kind == HV_MAP_LOOKUP_ADD_IF_NOT_FOUND);
                if (adds > 0) {
                    EXPECT_NE(hv_map_lookup(&m, a, HV_MAP_LOOKUP), nullptr);
                    EXPECT_NE(hv_map_lookup(&m, I(1000), HV_MAP_LOOKUP), nullptr);
                }
            }
        }
    }
}

// ---- interned keys ----

TEST_F(MapTest, AllInternedKeysCompareByWordOnly) {
    hv_map_t m;
    hv_map_init(&m, 0);
    for (qstr q : {HV_QSTR_append, HV_QSTR_clear, HV_QSTR_close, HV_QSTR_copy, HV_QSTR_count}) {
        hv_map_lookup(&m, Q(q), HV_MAP_LOOKUP_ADD_IF_NOT_FOUND)->value = I(hv_int_t(q));
    }
    EXPECT_TRUE(m.all_keys_are_qstrs);
    EXPECT_EQ(hv_map_lookup(&m, Q(HV_QSTR_copy), HV_MAP_LOOKUP)->value, I(hv_int_t(HV_QSTR_copy)));
    // Keys of other kinds cannot be stored: null at once, without hashing or comparing.
    EXPECT_EQ(hv_map_lookup(&m, make_key(HV_QSTR_copy, 1), HV_MAP_LOOKUP), nullptr);
    EXPECT_EQ(hv_map_lookup(&m, make_key(HV_QSTR_copy, 1), HV_MAP_LOOKUP_REMOVE_IF_FOUND), nullptr);
    EXPECT_EQ(hv_map_lookup(&m, I(1), HV_MAP_LOOKUP), nullptr);
    EXPECT_EQ(hash_calls, 0);
    EXPECT_EQ(equal_calls, 0);
    // The first other key ends the fast path until the map is cleared.
    hv_map_lookup(&m, make_key(3, 1), HV_MAP_LOOKUP_ADD_IF_NOT_FOUND);
    EXPECT_FALSE(m.all_keys_are_qstrs);
    // The interned keys stored earlier must still be found once lookups take the general path.
    EXPECT_EQ(hv_map_lookup(&m, Q(HV_QSTR_clear), HV_MAP_LOOKUP)->value, I(hv_int_t(HV_QSTR_clear)));
    hv_map_clear(&m);
    EXPECT_TRUE(m.all_keys_are_qstrs);
    EXPECT_EQ(m.alloc, 0u);
    EXPECT_EQ(m.table, nullptr);
}

TEST_F(MapTest, InternedKeysFoundByScanSitWhereTheProbePutsThem) {
    // The same operations on interned names in two maps, one of which is made to probe by hash and compare
    // values (its interned-keys flag cleared before every step): slot by slot the tables stay the same, and
    // every lookup, removal and re-insertion answers the same slot.
    std::mt19937 rng(23);
    hv_map_t scan, probe_map;
    hv_map_init(&scan, 0);
    hv_map_init(&probe_map, 0);
    std::vector<qstr> names;
    for (int i = 0; i < 30; ++i) {
        std::string t = "attr" + std::to_string(i * 7);
        names.push_back(qstr_from_strn(t.data(), t.size()));
    }
    for (int step = 0; step < 4000; ++step) {
        hv_obj_t key = Q(names[rng() % names.size()]);
        hv_map_lookup_kind_t kind = hv_map_lookup_kind_t(rng() % 3);
        probe_map.all_keys_are_qstrs = 0;
        hv_map_elem_t *a = hv_map_lookup(&scan, key, kind);
        hv_map_elem_t *b = hv_map_lookup(&probe_map, key, kind);
        ASSERT_EQ(a == nullptr, b == nullptr) << step;
        if (a != nullptr) {
            ASSERT_EQ(slot_of(scan, a), slot_of(probe_map, b)) << step;
            a->value = b->value = I(step);
        }
        ASSERT_EQ(scan.alloc, probe_map.alloc);
        ASSERT_EQ(scan.used, probe_map.used);
        for (size_t i = 0; i < scan.alloc; ++i) {
            ASSERT_EQ(scan.table[i].key, probe_map.table[i].key) << "step " << step << " slot " << i;
        }
    }
    EXPECT_TRUE(scan.all_keys_are_qstrs);
}

TEST_F(MapTest, StrObjectFindsTheInternedKeyWithTheSameText) {
    hv_map_t m;
    hv_map_init(&m, 0);
    for (qstr q : {HV_QSTR_append, HV_QSTR_clear, HV_QSTR_close}) {
        hv_map_lookup(&m, Q(q), HV_MAP_LOOKUP_ADD_IF_NOT_FOUND)->value = I(hv_int_t(q));
    }
    // The text lives outside the interned pool and in a separate string object, so a match cannot
    // come from comparing object words.
    static const char text[] = "close";
    hv_obj_str_t *s = (hv_obj_str_t *)hv_obj_malloc_helper(sizeof(hv_obj_str_t), &hv_type_str);
    s->len = 5;
    s->data = (const uint8_t *)text;
    hv_map_elem_t *e = hv_map_lookup(&m, HV_OBJ_FROM_PTR(s), HV_MAP_LOOKUP);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->key, Q(HV_QSTR_close));
    EXPECT_TRUE(m.all_keys_are_qstrs);
    s->len = 4;  // "clos" is not a key
    // The object may still hold the hash of "close"; zero makes it be worked out again for the
    // shortened text.
    s->hash = 0;
    EXPECT_EQ(hv_map_lookup(&m, HV_OBJ_FROM_PTR(s), HV_MAP_LOOKUP), nullptr);
}

// Append and 5 fill two slots; removing 5 frees one, which clear takes. The flag stays false until
// close finds no room: the move to four slots sees three interned keys and turns it on again.
TEST_F(MapTest, RehashRecomputesTheInternedFlagFromLiveKeys) {
    hv_map_t m;
    hv_map_init(&m, 0);
    hv_map_lookup(&m, Q(HV_QSTR_append), HV_MAP_LOOKUP_ADD_IF_NOT_FOUND);
    hv_map_lookup(&m, I(5), HV_MAP_LOOKUP_ADD_IF_NOT_FOUND);
    EXPECT_FALSE(m.all_keys_are_qstrs);
    hv_map_lookup(&m, I(5), HV_MAP_LOOKUP_REMOVE_IF_FOUND);
    hv_map_lookup(&m, Q(HV_QSTR_clear), HV_MAP_LOOKUP_ADD_IF_NOT_FOUND);
    hv_map_lookup(&m, Q(HV_QSTR_close), HV_MAP_LOOKUP_ADD_IF_NOT_FOUND);  // grows: 2 -> 4
    EXPECT_EQ(m.alloc, 4u);
    EXPECT_TRUE(m.all_keys_are_qstrs);
}

// ---- ordered and fixed maps ----

TEST_F(MapTest, OrderedMapKeepsInsertionOrderAndGrowsByFour) {
    hv_map_t m;
    hv_map_init(&m, 0);
    m.is_ordered = 1;
    for (hv_int_t k = 0; k < 9; ++k) {
        // Keys run down from 100, so insertion order differs from numeric order and a table that
        // sorted its keys would fail.
        hv_map_lookup(&m, I(100 - k), HV_MAP_LOOKUP_ADD_IF_NOT_FOUND)->value = I(k);
        // The size steps at the first key past each four: 4 slots for k = 0 to 3, 8 for k = 4 to
        // 7, and 12 for k = 8.
        EXPECT_EQ(m.alloc, size_t((k / 4 + 1) * 4));
    }
    for (size_t i = 0; i < 9; ++i) {
        EXPECT_EQ(m.table[i].key, I(100 - hv_int_t(i)));
    }
    EXPECT_EQ(hv_map_lookup(&m, I(96), HV_MAP_LOOKUP)->value, I(4));
}

TEST_F(MapTest, OrderedRemovalShiftsTheRestDown) {
    hv_map_t m;
    hv_map_init(&m, 0);
    m.is_ordered = 1;
    for (qstr q : {HV_QSTR_keys, HV_QSTR_items, HV_QSTR_values}) {
        hv_map_lookup(&m, Q(q), HV_MAP_LOOKUP_ADD_IF_NOT_FOUND)->value = I(hv_int_t(q));
    }
    hv_map_elem_t *e = hv_map_lookup(&m, Q(HV_QSTR_keys), HV_MAP_LOOKUP_REMOVE_IF_FOUND);
    // Items and values move down to slots 0 and 1, and the removed entry is put in the vacated
    // slot 2, where its value can still be read. That pointer is only good until the next
    // insertion, which takes that slot.
    EXPECT_EQ(slot_of(m, e), 2u);
    EXPECT_EQ(e->key, HV_OBJ_NULL);
    EXPECT_EQ(e->value, I(hv_int_t(HV_QSTR_keys)));
    EXPECT_EQ(m.used, 2u);
    EXPECT_EQ(m.table[0].key, Q(HV_QSTR_items));
    EXPECT_EQ(m.table[1].key, Q(HV_QSTR_values));
    EXPECT_EQ(hv_map_lookup(&m, Q(HV_QSTR_keys), HV_MAP_LOOKUP), nullptr);
    // Iteration by slot sees the live entries in order.
    size_t filled = 0;
    // Scans all allocated slots, not just the used ones, so the vacated slot with its leftover
    // value must not count as filled.
    for (size_t i = 0; i < m.alloc; ++i) {
        filled += hv_map_slot_is_filled(&m, i);
    }
    EXPECT_EQ(filled, 2u);
}

TEST_F(MapTest, FixedTableIsLookedUpInPlace) {
    // Keys and values alternate in one flat array, so three entries take six words and kw[2] is
    // the key of the second entry.
    static const hv_obj_t kw[] = {Q(HV_QSTR_start), I(1), Q(HV_QSTR_stop), I(2), Q(HV_QSTR_step), I(3)};
    hv_map_t m;
    hv_map_init_fixed_table(&m, 3, kw);
    EXPECT_TRUE(m.is_fixed && m.is_ordered && m.all_keys_are_qstrs);
    EXPECT_EQ(m.used, 3u);
    EXPECT_EQ(hv_map_lookup(&m, Q(HV_QSTR_stop), HV_MAP_LOOKUP)->value, I(2));
    EXPECT_EQ(hv_map_lookup(&m, Q(HV_QSTR_end), HV_MAP_LOOKUP), nullptr);
    hv_map_deinit(&m);  // leaves the caller's table alone
    EXPECT_EQ(kw[2], Q(HV_QSTR_stop));
    EXPECT_EQ(m.alloc, 0u);
    EXPECT_TRUE(m.is_fixed);
    // Clearing drops the fixed mark, so the map may get a table of its own, but keeps the ordered
    // one.
    hv_map_clear(&m);
    EXPECT_FALSE(m.is_fixed);
    EXPECT_TRUE(m.is_ordered);
}

// ---- failed growth ----


TEST_F(MapTest, FailedGrowthRaisesAndLeavesTheMapAsItWas) {
    for (bool ordered : {false, true}) {
        hv_map_t m;
        hv_map_init(&m, 0);
        m.is_ordered = ordered;
        // The size of the first table of each sort, so that the map is exactly full and the next
        // new key must grow it.
        size_t fill = ordered ? 4 : 2;
        for (size_t k = 0; k < fill; ++k) {
            hv_map_lookup(&m, I(hv_int_t(k)), HV_MAP_LOOKUP_ADD_IF_NOT_FOUND)->value = I(1);
        }
        gc_alloc(16, 0);  // so an ordered table cannot grow in place
        // Copies the map's own fields, not its entries. The table pointer is compared with it
        // below, and the lookups check the entries themselves.
        hv_map_t before = m;
        // Set after the table is filled and the extra block allocated, so that the failure falls
        // on the growth itself.
        gc_debug_fail_after(1);
        EXPECT_EQ(raised_by([&] { hv_map_lookup(&m, I(99), HV_MAP_LOOKUP_ADD_IF_NOT_FOUND); }), &hv_type_MemoryError);
        EXPECT_EQ(m.alloc, before.alloc);
        EXPECT_EQ(m.used, before.used);
        EXPECT_EQ(m.table, before.table);
        EXPECT_EQ(hv_map_lookup(&m, I(1), HV_MAP_LOOKUP)->value, I(1));
        EXPECT_EQ(hv_map_lookup(&m, I(99), HV_MAP_LOOKUP), nullptr);
    }
}

TEST_F(MapTest, SizeBeyondMemoryRaisesInsteadOfWrapping) {
    // A size hint from outside data (a msgpack map header): the wide table's extra word must not wrap the
    // byte count round to a small block.
    for (size_t n : {size_t(SIZE_MAX), size_t(SIZE_MAX / 2), size_t(SIZE_MAX / 8)}) {
        hv_map_t m;
        hv_set_t s;
        EXPECT_EQ(raised_by([&] { hv_map_init(&m, n); }), &hv_type_MemoryError) << n;
        EXPECT_EQ(raised_by([&] { hv_set_init(&s, n); }), &hv_type_MemoryError) << n;
    }
}

// ---- wide tables (256 slots or more) ----

// The deleted markers a wide table counts in the word past its last slot, and the markers it really holds.
template <typename Elem>
std::pair<size_t, size_t> deleted_counted_and_held(const Elem *table, size_t alloc, hv_obj_t (*key)(const Elem &)) {
    size_t held = 0;
    for (size_t i = 0; i < alloc; ++i) {
        held += key(table[i]) == HV_OBJ_SENTINEL;
    }
    hv_obj_t w = key(table[alloc]);
    return {w == HV_OBJ_NULL ? 0 : size_t(HV_OBJ_SMALL_INT_VALUE(w)), held};
}
hv_obj_t map_key(const hv_map_elem_t &e) { return e.key; }
hv_obj_t set_key(const hv_obj_t &e) { return e; }

TEST_F(MapTest, WideTableKeepsAQuarterFreeAndCountsItsDeletedMarkers) {
    std::mt19937 rng(5);
    hv_map_t m;
    hv_map_init(&m, 0);
    std::unordered_map<hv_int_t, hv_int_t> ref;
    for (int step = 0; step < 40000; ++step) {
        // Live keys drift upwards: most removed keys are never seen again, as in a queue or a cache.
        hv_int_t k = hv_int_t(step / 8 + rng() % 600);
        if (rng() % 64 == 0 && m.used > 0) {
            // As a dict's popitem: the lowest-numbered filled slot becomes a deleted marker.
            size_t i = 0;
            while (!hv_map_slot_is_filled(&m, i)) {
                ++i;
            }
            ASSERT_EQ(ref.erase(HV_OBJ_SMALL_INT_VALUE(m.table[i].key)), 1u);
            hv_map_mark_slot_deleted(&m, &m.table[i]);
        } else if (rng() % 2) {
            hv_map_lookup(&m, I(k), HV_MAP_LOOKUP_ADD_IF_NOT_FOUND)->value = I(k);
            ref[k] = k;
        } else {
            ASSERT_EQ(hv_map_lookup(&m, I(k), HV_MAP_LOOKUP_REMOVE_IF_FOUND) != nullptr, ref.erase(k) == 1);
        }
        if (step % 8 == 0 && step > 0) {
            // The key that just left the window goes.
            hv_int_t gone = hv_int_t(step / 8 - 1);
            ASSERT_EQ(hv_map_lookup(&m, I(gone), HV_MAP_LOOKUP_REMOVE_IF_FOUND) != nullptr, ref.erase(gone) == 1);
        }
        ASSERT_EQ(m.used, ref.size());
        ASSERT_LE(m.used, 600u);
        if (m.alloc >= 256) {
            auto [counted, held] = deleted_counted_and_held(m.table, m.alloc, map_key);
            ASSERT_EQ(counted, held) << step;
            ASSERT_LE((m.used + held) * 4, m.alloc * 3) << step;
        }
    }
    // At most 600 keys live at a time: the table never outgrew what 600 need.
    EXPECT_LE(m.alloc, get_hash_alloc_greater_or_equal_to(800));
    for (auto [k, v] : ref) {
        ASSERT_EQ(hv_map_lookup(&m, I(k), HV_MAP_LOOKUP)->value, I(v));
    }
}

TEST_F(MapTest, WideTableFindsAbsentKeysInAFewStepsAfterDeletions) {
    // Keys with consecutive hashes, a third of them removed: with linear probing at 100 % fill a search for a
    // removed key would walk the rest of the run of filled and deleted slots. Every filled slot a probe
    // passes costs one equality call.
    const hv_int_t n = 3000;
    hv_map_t m;
    hv_map_init(&m, 0);
    std::vector<hv_obj_t> keys;
    for (hv_int_t i = 0; i < n; ++i) {
        keys.push_back(make_key(i, i));
        hv_map_lookup(&m, keys.back(), HV_MAP_LOOKUP_ADD_IF_NOT_FOUND)->value = I(i);
    }
    for (hv_int_t i = 0; i < n; i += 3) {
        ASSERT_NE(hv_map_lookup(&m, keys[size_t(i)], HV_MAP_LOOKUP_REMOVE_IF_FOUND), nullptr);
    }
    equal_calls = 0;
    for (hv_int_t i = 0; i < n; i += 3) {
        ASSERT_EQ(hv_map_lookup(&m, make_key(i, i), HV_MAP_LOOKUP), nullptr);
    }
    EXPECT_LT(equal_calls, 8 * (n / 3));
    for (hv_int_t i = 1; i < n; i += 3) {
        ASSERT_EQ(hv_map_lookup(&m, make_key(i, i), HV_MAP_LOOKUP)->value, I(i));
    }
}

TEST_F(MapTest, WideTableFindsInternedKeysByStrObjectsAndBack) {
    // Strings interned at run time as keys, looked up by str records of the same text (made without
    // interning), and the other way round, in tables far beyond the 256 values of the 8-bit hash.
    hv_map_t by_word, by_record;
    hv_map_init(&by_word, 0);
    hv_map_init(&by_record, 0);
    auto text = [](int i) { return "name_" + std::to_string(i); };
    for (int i = 0; i < 1000; ++i) {
        std::string t = text(i);
        hv_map_lookup(&by_word, Q(qstr_from_strn(t.data(), t.size())), HV_MAP_LOOKUP_ADD_IF_NOT_FOUND)->value = I(i);
        hv_obj_t record = hv_obj_new_str_copy(&hv_type_str, (const uint8_t *)t.data(), t.size());
        ASSERT_FALSE(hv_obj_is_qstr(record));
        hv_map_lookup(&by_record, record, HV_MAP_LOOKUP_ADD_IF_NOT_FOUND)->value = I(i);
    }
    EXPECT_GE(by_word.alloc, 256u);
    EXPECT_TRUE(by_word.all_keys_are_qstrs);
    for (int i = 0; i < 1000; ++i) {
        std::string t = text(i);
        hv_obj_t record = hv_obj_new_str_copy(&hv_type_str, (const uint8_t *)t.data(), t.size());
        ASSERT_EQ(hv_map_lookup(&by_word, record, HV_MAP_LOOKUP)->value, I(i)) << t;
        ASSERT_EQ(hv_map_lookup(&by_record, Q(qstr_find_strn(t.data(), t.size())), HV_MAP_LOOKUP)->value, I(i));
    }
    std::string absent = text(1000);
    EXPECT_EQ(hv_map_lookup(&by_word, hv_obj_new_str_copy(&hv_type_str, (const uint8_t *)absent.data(), absent.size()),
                  HV_MAP_LOOKUP),
        nullptr);
}

// ---- sets ----

TEST_F(MapTest, SetAddRemoveToggleAndPop) {
    hv_set_t s;
    hv_set_init(&s, 0);
    // Taking from an empty set and looking in it both answer null and must not allocate a table.
    EXPECT_EQ(hv_set_remove_first(&s), HV_OBJ_NULL);
    EXPECT_EQ(hv_set_lookup(&s, I(3), HV_MAP_LOOKUP), HV_OBJ_NULL);
    EXPECT_EQ(s.alloc, 0u);
    EXPECT_EQ(hv_set_lookup(&s, I(3), HV_MAP_LOOKUP_ADD_IF_NOT_FOUND), I(3));
    EXPECT_EQ(hv_set_lookup(&s, I(5), HV_MAP_LOOKUP_ADD_IF_NOT_FOUND_OR_REMOVE_IF_FOUND), I(5));  // absent: added
    EXPECT_EQ(s.used, 2u);
    // A toggle answers the element in both directions, so the result alone does not tell an
    // addition from a removal; the count does.
    EXPECT_EQ(hv_set_lookup(&s, I(3), HV_MAP_LOOKUP_ADD_IF_NOT_FOUND_OR_REMOVE_IF_FOUND), I(3));  // present: removed
    EXPECT_EQ(s.used, 1u);
    EXPECT_EQ(hv_set_lookup(&s, I(3), HV_MAP_LOOKUP), HV_OBJ_NULL);
    // A lookup answers the stored element, not the one asked with.
    hv_obj_t stored = make_key(7, 42);
    hv_set_lookup(&s, stored, HV_MAP_LOOKUP_ADD_IF_NOT_FOUND);
    // The second key is equal but a different object, so getting `stored` back proves that the
    // answer comes from the table.
    EXPECT_EQ(hv_set_lookup(&s, make_key(7, 42), HV_MAP_LOOKUP), stored);
    EXPECT_EQ(hv_set_lookup(&s, make_key(7, 42), HV_MAP_LOOKUP_REMOVE_IF_FOUND), stored);
    // 3 was toggled out and the test key removed, so 5 is the last element left and the answer is
    // certain.
    EXPECT_EQ(hv_set_remove_first(&s), I(5));
    EXPECT_EQ(hv_set_remove_first(&s), HV_OBJ_NULL);
    EXPECT_EQ(s.used, 0u);
    hv_set_clear(&s);
    EXPECT_EQ(s.table, nullptr);
}

// The set mixes an interned string with a key of another kind, so both go through the same search,
// and an absent interned string must still answer null.
TEST_F(MapTest, SetsHashInternedStringsThroughTheHashOperation) {
    hv_set_t s;
    hv_set_init(&s, 0);
    hv_set_lookup(&s, Q(HV_QSTR_append), HV_MAP_LOOKUP_ADD_IF_NOT_FOUND);
    hv_set_lookup(&s, make_key(1, 1), HV_MAP_LOOKUP_ADD_IF_NOT_FOUND);
    EXPECT_EQ(hv_set_lookup(&s, Q(HV_QSTR_append), HV_MAP_LOOKUP), Q(HV_QSTR_append));
    EXPECT_EQ(hv_set_lookup(&s, Q(HV_QSTR_clear), HV_MAP_LOOKUP), HV_OBJ_NULL);
}

// ---- long random runs ----

// Insertions, deletions, re-insertions and lookups with many colliding keys, through many growths, checked
// against the host's containers after every step.
TEST_F(MapTest, RandomRunAgreesWithUnorderedMap) {
    for (bool ordered : {false, true}) {
        // Fixed seeds make a failing run repeatable, with a different sequence for each sort of
        // map.
        std::mt19937 rng(ordered ? 7 : 11);
        hv_map_t m;
        hv_map_init(&m, 0);
        m.is_ordered = ordered;
        std::unordered_map<hv_int_t, hv_int_t> ref;
        // Holds the live keys in the order they were added. A key that is removed and added again
        // goes to the end, as it must in the ordered map.
        std::vector<hv_int_t> order;  // insertion order, for the ordered map
        const int steps = ordered ? 1500 : 6000;
        for (int step = 0; step < steps; ++step) {
            // Multiples of 17 collide in tables of 17 slots; the small range forces re-insertions.
            hv_int_t k = hv_int_t(rng() % 200) * (rng() % 2 ? 17 : 1);
            // Half of the steps insert or overwrite, a quarter remove and a quarter look up, so
            // the map both grows and reuses freed slots.
            switch (rng() % 4) {
                case 0:
                case 1: {
                    hv_map_elem_t *e = hv_map_lookup(&m, I(k), HV_MAP_LOOKUP_ADD_IF_NOT_FOUND);
                    ASSERT_NE(e, nullptr);
                    // Checked before the value is written: stored values are small integers, so a
                    // null one marks a new entry.
                    ASSERT_EQ(e->value == HV_OBJ_NULL, ref.count(k) == 0);
                    if (ref.count(k) == 0) {
                        // Must come before ref[k] is assigned, since the assignment makes the key
                        // count as present. Overwriting a value does not move the key.
                        order.push_back(k);
                    }
                    e->value = I(step);
                    ref[k] = step;
                    break;
                }
                case 2: {
                    hv_map_elem_t *e = hv_map_lookup(&m, I(k), HV_MAP_LOOKUP_REMOVE_IF_FOUND);
                    ASSERT_EQ(e != nullptr, ref.count(k) == 1);
                    if (e != nullptr) {
                        // The removed entry is read at once, while its slot still holds the old
                        // value; a later insertion may take the slot.
                        ASSERT_EQ(e->value, I(ref[k]));
                        ref.erase(k);
                        order.erase(std::find(order.begin(), order.end(), k));
                    }
                    break;
                }
                default: {
                    hv_map_elem_t *e = hv_map_lookup(&m, I(k), HV_MAP_LOOKUP);
                    ASSERT_EQ(e != nullptr, ref.count(k) == 1);
                    if (e != nullptr) {
                        ASSERT_EQ(e->value, I(ref[k]));
                    }
                    break;
                }
            }
            // The count is checked at each step, so a marker counted as an entry or a double
            // insertion shows up where it happens.
            ASSERT_EQ(m.used, ref.size());
        }
        // Iteration by slot sees exactly the live entries; the ordered map in insertion order.
        std::vector<hv_int_t> seen;
        for (size_t i = 0; i < m.alloc; ++i) {
            if (hv_map_slot_is_filled(&m, i)) {
                seen.push_back(HV_OBJ_SMALL_INT_VALUE(m.table[i].key));
                EXPECT_EQ(m.table[i].value, I(ref[seen.back()]));
            }
        }
        EXPECT_EQ(seen.size(), ref.size());
        if (ordered) {
            // Removals shift later entries down, so reading the slots from the front must give the
            // same sequence as the reference list.
            EXPECT_EQ(seen, order);
        }
    }
}

TEST_F(MapTest, RandomRunAgreesWithSet) {
    std::mt19937 rng(3);
    hv_set_t s;
    hv_set_init(&s, 0);
    std::set<hv_int_t> ref;
    for (int step = 0; step < 6000; ++step) {
        // Multiples of 23 all start at slot 0 in a table of 23 slots, which gives long probe runs
        // at that size.
        hv_int_t k = hv_int_t(rng() % 300) * 23;
        // Values 0 to 3 are used directly as lookup kinds, where bit 0 adds an absent element and
        // bit 1 removes a present one; 4 stands for taking the first element.
        unsigned kind = rng() % 5;
        if (kind == 4) {
            hv_obj_t e = hv_set_remove_first(&s);
            ASSERT_EQ(e == HV_OBJ_NULL, ref.empty());
            if (e != HV_OBJ_NULL) {
                // Which element comes out depends on the slots, so the test only asks that the
                // reference set held it, and removes it there too.
                ASSERT_EQ(ref.erase(HV_OBJ_SMALL_INT_VALUE(e)), 1u);
            }
        } else {
            bool present = ref.count(k) != 0;
            hv_obj_t r = hv_set_lookup(&s, I(k), hv_map_lookup_kind_t(kind));
            // An element comes back if it was present or the kind adds it. Removing an absent one,
            // kind 2, answers null, while toggling it, kind 3, adds and answers it.
            ASSERT_EQ(r != HV_OBJ_NULL, present || (kind & 1)) << step;
            // Uses `present` as it was before the call, so a toggle does one thing: kind 3 erases
            // a present key and inserts an absent one, never both.
            if ((kind & 2) && present) {
                ref.erase(k);
            } else if ((kind & 1) && !present) {
                ref.insert(k);
            }
        }
        ASSERT_EQ(s.used, ref.size());
    }
    // Matching counts do not prove matching contents, so each surviving element is looked up at
    // the end.
    for (hv_int_t k : ref) {
        ASSERT_EQ(hv_set_lookup(&s, I(k), HV_MAP_LOOKUP), I(k));
    }
}

TEST_F(MapTest, WideSetCountsItsDeletedMarkersThroughRemovalsAndPops) {
    std::mt19937 rng(9);
    hv_set_t s;
    hv_set_init(&s, 0);
    std::set<hv_int_t> ref;
    for (int step = 0; step < 30000; ++step) {
        hv_int_t k = hv_int_t(step / 10 + rng() % 800);
        unsigned kind = rng() % 7;
        if (kind >= 4) {
            bool present = ref.count(k) != 0;
            hv_set_lookup(&s, I(k), kind == 6 ? HV_MAP_LOOKUP_REMOVE_IF_FOUND : HV_MAP_LOOKUP_ADD_IF_NOT_FOUND);
            if (kind == 6) {
                ref.erase(k);
            } else if (!present) {
                ref.insert(k);
            }
        } else if (kind == 3 && rng() % 8 == 0) {
            hv_obj_t e = hv_set_remove_first(&s);
            if (e != HV_OBJ_NULL) {
                ASSERT_EQ(ref.erase(HV_OBJ_SMALL_INT_VALUE(e)), 1u);
            }
        } else {
            ASSERT_EQ(hv_set_lookup(&s, I(k), HV_MAP_LOOKUP) != HV_OBJ_NULL, ref.count(k) == 1);
        }
        ASSERT_EQ(s.used, ref.size());
        if (s.alloc >= 256) {
            auto [counted, held] = deleted_counted_and_held(s.table, s.alloc, set_key);
            ASSERT_EQ(counted, held) << step;
            ASSERT_LE((s.used + held) * 4, s.alloc * 3) << step;
        }
    }
}

}  // namespace
