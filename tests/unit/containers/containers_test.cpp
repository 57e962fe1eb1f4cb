// Container internals that programs cannot see: list capacity after appends, extends, pops and clears; the
// quicksort against std::sort on many inputs (and its bounded recursion on sorted input); slice bounds for
// copying; the repetition length limit; dict and set copies keeping their table layout.
#include <gtest/gtest.h>

#include "tests/unit/support/interpreter_fixture.h"
#include <pthread.h>
#include <stdlib.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "py/gc.h"
#include "py/hvprint.h"
#include "py/objdict.h"
#include "py/objexcept.h"
#include "py/objlist.h"
#include "py/objset.h"
#include "py/objslice.h"
#include "py/objtuple.h"
#include "py/runtime.h"
#include "py/sequence.h"
#include "py/stackctrl.h"

namespace {

// Calls the runtime's container functions directly and then reads the structs behind the objects,
// since capacity, spare slots and table layout have no script-level view. The three helpers serve
// the tests below: raised turns an exception into a type pointer that can be compared like a
// result, as_list exposes the list fields, and tail_is_zero checks the rule that unused slots hold
// null. Two tests also change interpreter-wide settings, the C-stack limit and the allocation
// failure counter, to reach paths that ordinary input would not.
class Containers : public InterpreterTest {
protected:
    // The type of the exception `fn` raises, or null when it returns normally.
    template <typename F>
    const hv_obj_type_t *raised(F fn) {
        // nlr_push returns 0 on the direct call and a non-zero value when a raise jumps back to
        // it, with the exception in ret_val. Only the normal path pops the buffer. The jump runs
        // no C++ destructors, so fn should not own anything that needs one, such as a std::string.
        nlr_buf_t nlr;
        if (nlr_push(&nlr) == 0) {
            fn();
            nlr_pop();
            return nullptr;
        }
        return hv_obj_get_type((hv_obj_t)nlr.ret_val);
    }

    // A plain cast without a type check; the caller has to pass a list.
    static hv_obj_list_t *as_list(hv_obj_t o) { return (hv_obj_list_t *)o; }

    // Looks at the slots from len up to alloc, which the list owns but does not use. A full list
    // has none and passes. A pointer left behind there could keep a removed object alive for the
    // collector.
    static bool tail_is_zero(hv_obj_list_t *l) {
        for (size_t i = l->len; i < l->alloc; i++) {
            if (l->items[i] != HV_OBJ_NULL) {
                return false;
            }
        }
        return true;
    }
};

TEST_F(Containers, ListCapacityFollowsAppendPopExtendClear) {
    hv_obj_t list = hv_obj_new_list(0, nullptr);
    // Even an empty list starts with four slots, so the first four appends need no growth and the
    // fifth doubles 4 to 8.
    EXPECT_EQ(as_list(list)->alloc, 4u);
    for (int i = 0; i < 5; i++) {
        hv_obj_list_append(list, hv_obj_new_small_int(i));
    }
    EXPECT_EQ(as_list(list)->alloc, 8u);  // doubled once
    hv_obj_list_pop(list, 4);
    EXPECT_EQ(as_list(list)->alloc, 8u);  // len 4 is not below half
    // Popping the front moves the rest down, which is why item 0 is 1 further on. The length is
    // now 3, and 3 * 2 < 8 lets the capacity fall to 4.
    hv_obj_list_pop(list, 0);
    EXPECT_EQ(as_list(list)->len, 3u);
    EXPECT_EQ(as_list(list)->alloc, 4u);  // halved once len * 2 < alloc
    EXPECT_TRUE(tail_is_zero(as_list(list)));
    EXPECT_EQ(hv_obj_small_int_value(as_list(list)->items[0]), 1);

    // extend by a list grows to exactly len + other len + 4 when it must grow
    hv_obj_t other = hv_obj_new_list(6, nullptr);
    // Three items in four slots have no room for six more, so the new capacity is 3 + 6 + 4 = 13.
    hv_binary_op(HV_BINARY_OP_INPLACE_ADD, list, other);
    EXPECT_EQ(as_list(list)->len, 9u);
    EXPECT_EQ(as_list(list)->alloc, 13u);
    EXPECT_TRUE(tail_is_zero(as_list(list)));

    // Clearing goes back to the four slots of a new list and does not keep the 13.
    hv_obj_list_clear(list);
    EXPECT_EQ(as_list(list)->len, 0u);
    EXPECT_EQ(as_list(list)->alloc, 4u);
    EXPECT_TRUE(tail_is_zero(as_list(list)));
}

// A slice with a step other than 1 holds the items a list collecting them one by one would, with the same
// capacity and a zeroed tail.
TEST_F(Containers, SteppedSliceHasTheCapacityOfAppendedItems) {
    hv_obj_t source = hv_obj_new_list(0, nullptr);
    for (int i = 0; i < 40; i++) {
        hv_obj_list_append(source, hv_obj_new_small_int(i));
    }
    // With a negative step, -1 cannot stand for a missing stop, because as a slice bound it means
    // the last item. The marker is outside the bounds used and is turned into None below.
    constexpr int NONE = INT32_MIN;  // the bound left out
    // The rows aim at the points where appending would grow. 0:40:11 takes 0, 11, 22 and 33, which
    // just fill the first four slots; 39::-4 takes ten items and needs 16; 0:40:2 takes twenty and
    // needs 32; 2:9:-3 takes none.
    const int cases[][3] = {{0, 40, 2}, {0, 40, 5}, {1, 40, 3}, {39, NONE, -1}, {39, NONE, -4}, {5, 1, -1}, {0, 40, 11},
        {0, 40, 40}, {30, 2, -7}, {0, 40, 13}, {2, 9, -3}};
    for (const auto &c : cases) {
        hv_obj_t slice = hv_obj_new_slice(hv_obj_new_small_int(c[0]),
            c[1] == NONE ? hv_const_none : hv_obj_new_small_int(c[1]), hv_obj_new_small_int(c[2]));
        // The last argument selects the operation: the sentinel reads, null deletes, and another
        // object is stored.
        hv_obj_t got = hv_obj_subscr(source, slice, HV_OBJ_SENTINEL);
        hv_obj_t want = hv_obj_new_list(0, nullptr);
        hv_bound_slice_t b;
        hv_obj_slice_indices(slice, 40, &b);
        // The bounds are already resolved against length 40, so only the direction of the
        // comparison depends on the sign of the step. A missing stop with a negative step is
        // resolved to a value below 0, so index 0 is still taken.
        for (hv_int_t i = b.start; b.step > 0 ? i < b.stop : i > b.stop; i += b.step) {
            // The source holds i at index i, so the index can be appended in place of the item.
            hv_obj_list_append(want, hv_obj_new_small_int(i));
        }
        ASSERT_EQ(as_list(got)->len, as_list(want)->len) << c[0] << ":" << c[1] << ":" << c[2];
        EXPECT_EQ(as_list(got)->alloc, as_list(want)->alloc) << c[0] << ":" << c[1] << ":" << c[2];
        for (size_t i = 0; i < as_list(want)->len; i++) {
            EXPECT_EQ(as_list(got)->items[i], as_list(want)->items[i]);
        }
        EXPECT_TRUE(tail_is_zero(as_list(got)));
    }
}

TEST_F(Containers, ListSliceAssignmentGrowsExactlyAndZeroesFreedSlots) {
    hv_obj_t list = hv_obj_new_list(4, nullptr);
    hv_obj_t five = hv_obj_new_list(5, nullptr);
    hv_obj_t slice = hv_obj_new_slice(hv_obj_new_small_int(1), hv_obj_new_small_int(2), hv_const_none);
    // Replacing one of four items by five gives 4 - 1 + 5 = 8, and the capacity is exactly that,
    // with no spare slots as after an extend.
    hv_obj_subscr(list, slice, five);
    EXPECT_EQ(as_list(list)->len, 8u);
    EXPECT_EQ(as_list(list)->alloc, 8u);
    hv_obj_t all = hv_obj_new_slice(hv_const_none, hv_const_none, hv_const_none);
    hv_obj_subscr(list, hv_obj_new_slice(hv_obj_new_small_int(2), hv_const_none, hv_const_none), HV_OBJ_NULL);
    EXPECT_EQ(as_list(list)->len, 2u);
    EXPECT_TRUE(tail_is_zero(as_list(list)));
    // Deleting the whole range through a slice must empty the list and clear the two slots still
    // in use.
    hv_obj_subscr(list, all, HV_OBJ_NULL);
    EXPECT_EQ(as_list(list)->len, 0u);
    EXPECT_TRUE(tail_is_zero(as_list(list)));
}

TEST_F(Containers, QuicksortAgreesWithStdSort) {
    // The fixed seed gives the same inputs on each run, so a failure can be repeated.
    std::mt19937 rng(12345);
    for (size_t n : {2u, 3u, 4u, 5u, 7u, 16u, 31u, 100u, 257u, 1000u}) {
        // A spread of 2 makes nearly all items equal, which tests the handling of duplicates; 1000
        // makes equal items rare.
        for (int spread : {2, 10, 1000}) {
            std::vector<int> values(n);
            for (int &v : values) {
                // The cast comes before the subtraction because the remainder is unsigned and
                // would wrap below zero. For spread 10 the values run from -5 to 4.
                v = (int)(rng() % spread) - spread / 2;
            }
            for (bool reverse : {false, true}) {
                hv_obj_t list = hv_obj_new_list(0, nullptr);
                for (int v : values) {
                    hv_obj_list_append(list, hv_obj_new_small_int(v));
                }
                hv_obj_list_t *l = as_list(list);
                // The second pointer is the last item itself, not one past it. The final argument
                // is the answer that "less than" must give for items in order, so false sorts
                // downwards.
                hv_quicksort(l->items, l->items + l->len - 1, hv_const_none, reverse ? hv_const_false : hv_const_true);
                std::vector<int> want = values;
                std::sort(want.begin(), want.end());
                if (reverse) {
                    std::reverse(want.begin(), want.end());
                }
                std::vector<int> got;
                for (size_t i = 0; i < l->len; i++) {
                    got.push_back(hv_obj_small_int_value(l->items[i]));
                }
                ASSERT_EQ(got, want) << "n " << n << " spread " << spread << " reverse " << reverse;
            }
        }
    }
}

TEST_F(Containers, QuicksortOfSortedInputKeepsTheRecursionShallow) {
    // The last item is the pivot, so sorted input splits n into n - 1 and 0 every time: recursing into the
    // smaller side keeps the depth constant, where recursing into both would pass the C-stack limit.
    hv_stack_set_limit(16 * 1024);
    // The input is already in its final order for both directions, 0, 1, 2 upwards and 0, -1, -2
    // downwards, so item 0 is 0 each time. One level of recursion per item would leave about 8
    // bytes of the 16 KiB for each of 2000 levels.
    for (hv_obj_t less : {hv_const_true, hv_const_false}) {
        hv_obj_t list = hv_obj_new_list(0, nullptr);
        for (int i = 0; i < 2000; i++) {
            hv_obj_list_append(list, hv_obj_new_small_int(less == hv_const_true ? i : -i));
        }
        hv_obj_list_t *l = as_list(list);
        EXPECT_EQ(raised([&] { hv_quicksort(l->items, l->items + l->len - 1, hv_const_none, less); }), nullptr);
        EXPECT_EQ(hv_obj_small_int_value(l->items[0]), 0);
    }
}

TEST_F(Containers, FastSliceIndexesForCopying) {
    struct Case {
        hv_obj_t start, stop, step;
        size_t len;
        hv_int_t want_start, want_stop, want_step;
        bool fast;
    };
    auto i = [](hv_int_t v) { return hv_obj_new_small_int(v); };
    hv_obj_t none = hv_const_none;
    // Negative bounds count from the end, so -2 of 5 is 3, and bounds out of range are cut to 0
    // and 5. For a negative step the stop returned is the lowest index still taken: 3:1:-1 takes 3
    // and 2, so it gives 2 where the slice said 1. Only step 1 counts as fast.
    const Case cases[] = {
        {none, none, none, 5, 0, 5, 1, true},
        {i(1), i(3), none, 5, 1, 3, 1, true},
        {i(3), i(1), none, 5, 3, 3, 1, true},  // empty: stop raised to start
        {i(-2), none, none, 5, 3, 5, 1, true},
        {i(-100), i(100), none, 5, 0, 5, 1, true},
        {none, none, i(2), 5, 0, 5, 2, false},
        {none, none, i(-1), 5, 4, 0, -1, false},  // stop -1 moved up by one
        {i(1), i(3), i(-1), 5, 1, 2, -1, false},  // empty: stop raised to start + 1
        {i(3), i(1), i(-1), 5, 3, 2, -1, false},
        {none, none, none, 0, 0, 0, 1, true},
        {none, none, i(-1), 0, -1, 0, -1, false},
    };
    for (const Case &c : cases) {
        hv_bound_slice_t b;
        bool fast = hv_seq_get_fast_slice_indexes(c.len, hv_obj_new_slice(c.start, c.stop, c.step), &b);
        EXPECT_EQ(fast, c.fast);
        EXPECT_EQ(b.start, c.want_start);
        EXPECT_EQ(b.stop, c.want_stop);
        EXPECT_EQ(b.step, c.want_step);
    }
    // A step of 0 would never reach the stop, so it must raise instead of returning bounds.
    EXPECT_EQ(raised([&] {
        hv_bound_slice_t b;
        hv_obj_slice_indices(hv_obj_new_slice(none, none, i(0)), 3, &b);
    }),
        &hv_type_ValueError);
}

TEST_F(Containers, RepetitionLengthMustFitAsignedWord) {
    EXPECT_EQ(hv_seq_multiply_len(4, 1000), 4000u);
    // 0x7fffffff is the largest length accepted, and 2 * 0x40000000 is one more than that. 0x10000
    // * 0x10000 is 2 to the 32nd, which wraps to 0 in a 32-bit word, so a check of the product
    // alone would let it through.
    EXPECT_EQ(hv_seq_multiply_len(1, 0x7fffffff), 0x7fffffffu);
    EXPECT_EQ(raised([] { hv_seq_multiply_len(2, 0x40000000); }), &hv_type_OverflowError);
    EXPECT_EQ(raised([] { hv_seq_multiply_len(0x10000, 0x10000); }), &hv_type_OverflowError);
}

TEST_F(Containers, SequenceComparison) {
    hv_obj_t a[] = {hv_obj_new_small_int(1), hv_obj_new_small_int(2)};
    hv_obj_t b[] = {hv_obj_new_small_int(1), hv_obj_new_small_int(3)};
    // The first items are equal, so 2 < 3 decides. When one sequence is the start of the other, as
    // in a with lengths 1 and 2, the shorter one is the smaller.
    EXPECT_TRUE(hv_seq_cmp_objs(HV_BINARY_OP_LESS, a, 2, b, 2));
    EXPECT_FALSE(hv_seq_cmp_objs(HV_BINARY_OP_EQUAL, a, 2, a, 1));
    EXPECT_TRUE(hv_seq_cmp_objs(HV_BINARY_OP_LESS, a, 1, a, 2));
    EXPECT_TRUE(hv_seq_cmp_objs(HV_BINARY_OP_LESS_EQUAL, a, 2, a, 2));
    EXPECT_FALSE(hv_seq_cmp_objs(HV_BINARY_OP_LESS, a, 2, a, 2));
    EXPECT_TRUE(hv_seq_cmp_objs(HV_BINARY_OP_MORE_EQUAL, b, 1, a, 1));
    // The arrays differ only in the third byte, so the lengths passed decide the result: equal
    // over two bytes, different over three.
    const uint8_t x[] = {1, 2, 3}, y[] = {1, 2, 4};
    EXPECT_TRUE(hv_seq_cmp_bytes(HV_BINARY_OP_LESS, x, 3, y, 3));
    EXPECT_TRUE(hv_seq_cmp_bytes(HV_BINARY_OP_MORE, x, 3, y, 2));
    EXPECT_TRUE(hv_seq_cmp_bytes(HV_BINARY_OP_EQUAL, x, 2, y, 2));
    EXPECT_FALSE(hv_seq_cmp_bytes(HV_BINARY_OP_EQUAL, x, 3, y, 3));
    EXPECT_TRUE(hv_seq_cmp_bytes(HV_BINARY_OP_LESS_EQUAL, x, 0, y, 0));
}

TEST_F(Containers, EmptyTuplesAreTheConstant) {
    // These comparisons are of object identity: an empty result has to be the one shared constant,
    // not another tuple of length 0. That holds for creation, for repetition by 0 and for a slice
    // past the only item.
    EXPECT_EQ(hv_obj_new_tuple(0, nullptr), hv_const_empty_tuple);
    hv_obj_t one[] = {hv_obj_new_small_int(7)};
    hv_obj_t t = hv_obj_new_tuple(1, one);
    EXPECT_EQ(hv_binary_op(HV_BINARY_OP_MULTIPLY, t, hv_obj_new_small_int(0)), hv_const_empty_tuple);
    EXPECT_EQ(
        hv_obj_subscr(t, hv_obj_new_slice(hv_obj_new_small_int(1), hv_const_none, hv_const_none), HV_OBJ_SENTINEL),
        hv_const_empty_tuple);
    hv_obj_tuple_del(t);
    hv_obj_tuple_del(hv_const_empty_tuple);  // the constant is never freed
}

TEST_F(Containers, DictCopyKeepsTableAndFlagsButNeverFixed) {
    hv_obj_t d = hv_obj_new_dict(0);
    for (int i = 0; i < 20; i++) {
        hv_obj_dict_store(d, hv_obj_new_small_int(i), hv_obj_new_small_int(i * i));
    }
    // The removal leaves a gap in the table. Storing the 19 remaining items into a new dict could
    // place them differently, so the comparison of the whole table further on shows that the slots
    // were copied as they are.
    hv_obj_dict_delete(d, hv_obj_new_small_int(3));
    hv_obj_t c = hv_obj_dict_copy(d);
    hv_map_t *a = hv_obj_dict_get_map(d), *b = hv_obj_dict_get_map(c);
    EXPECT_EQ(a->alloc, b->alloc);
    EXPECT_EQ(a->used, b->used);
    EXPECT_EQ(a->is_ordered, b->is_ordered);
    // Equal contents in separate memory: writing to the copy must not reach the original.
    EXPECT_NE(a->table, b->table);
    EXPECT_EQ(0, memcmp(a->table, b->table, a->alloc * sizeof(hv_map_elem_t)));

    // The source is the constant empty dict, which refuses stores with TypeError. A copy that took
    // over its fixed flag could not be filled.
    hv_obj_t fixed = hv_obj_dict_copy(HV_OBJ_FROM_PTR(&hv_const_empty_dict_obj));
    EXPECT_FALSE(hv_obj_dict_get_map(fixed)->is_fixed);
    hv_obj_dict_store(fixed, hv_obj_new_small_int(1), hv_const_none);
    EXPECT_EQ(hv_obj_dict_len(fixed), 1u);
    EXPECT_EQ(raised([] {
        hv_obj_dict_store(HV_OBJ_FROM_PTR(&hv_const_empty_dict_obj), hv_obj_new_small_int(1), hv_const_none);
    }),
        &hv_type_TypeError);
    EXPECT_TRUE(hv_obj_is_dict_or_ordereddict(d));
    EXPECT_FALSE(hv_obj_is_dict_or_ordereddict(hv_obj_new_list(0, nullptr)));
    // A small int is stored in the object word itself, so the test must recognise it before
    // following a pointer.
    EXPECT_FALSE(hv_obj_is_dict_or_ordereddict(hv_obj_new_small_int(1)));
}

TEST_F(Containers, DictIterationVisitsEveryFilledSlotOnce) {
    hv_obj_t d = hv_obj_new_dict(0);
    for (int i = 0; i < 50; i++) {
        hv_obj_dict_store(d, hv_obj_new_small_int(i), hv_const_none);
    }
    // Deleting the even keys spreads gaps over the table, and the iteration has to step over them.
    for (int i = 0; i < 50; i += 2) {
        hv_obj_dict_delete(d, hv_obj_new_small_int(i));
    }
    // cur carries the position from one call to the next, so it starts at 0 and is passed on
    // unchanged. Calling again after the end must give null again.
    size_t cur = 0, seen = 0;
    hv_map_elem_t *e;
    int sum = 0;
    while ((e = dict_iter_next((hv_obj_dict_t *)d, &cur)) != nullptr) {
        seen++;
        sum += hv_obj_small_int_value(e->key);
    }
    EXPECT_EQ(seen, 25u);
    EXPECT_EQ(sum, 625);  // 1 + 3 + ... + 49
    EXPECT_EQ(dict_iter_next((hv_obj_dict_t *)d, &cur), nullptr);
}

TEST_F(Containers, JsonPrintingUsesThePrintersSeparatorsAndQuotesNonStringKeys) {
    vstr_t vstr;
    hv_print_ext_t ext;
    // The base printer is set up first, and the separators are then filled in by hand for the JSON
    // form.
    vstr_init_print(&vstr, 16, &ext.base);
    ext.item_separator = ",";
    ext.key_separator = ":";
    hv_obj_t d = hv_obj_new_dict(0);
    hv_obj_dict_store(d, hv_obj_new_small_int(4), hv_obj_new_small_int(5));
    hv_obj_t inner[] = {hv_obj_new_small_int(2), hv_obj_new_small_int(3)};
    hv_obj_t items[] = {hv_obj_new_small_int(1), hv_obj_new_tuple(2, inner), d};
    hv_obj_print_helper(&ext.base, hv_obj_new_list(3, items), PRINT_JSON);
    // The inner tuple prints as a JSON array, and the integer key 4 gains quotes because JSON keys
    // must be strings.
    EXPECT_EQ(std::string(vstr.buf, vstr.len), "[1,[2,3],{\"4\":5}]");
    vstr_clear(&vstr);

    vstr_init_print(&vstr, 16, &ext.base);
    // The same printer still has "," and ":" set, yet the repr form must write its own ", "
    // between items.
    hv_obj_print_helper(&ext.base, hv_obj_new_tuple(2, inner), PRINT_REPR);
    EXPECT_EQ(std::string(vstr.buf, vstr.len), "(2, 3)");
    vstr_clear(&vstr);
}

TEST_F(Containers, FailedGrowthLeavesTheContainerAsItWas) {
    hv_obj_t list = hv_obj_new_list(4, nullptr);  // full: the next append must grow
    // Kept to show at the end that the failed calls left the very same item block in place.
    hv_obj_t *items = as_list(list)->items;
    volatile hv_obj_t blocker = hv_obj_new_list(4, nullptr);  // taken right after: growth has to move
    (void)blocker;
    // Makes the next allocation fail. It is set again before each attempt, and the list three is
    // created in between without turning it off, so a setting serves for one failure only. Zero
    // turns it off.
    gc_debug_fail_after(1);
    EXPECT_EQ(raised([&] { hv_obj_list_append(list, hv_const_true); }), &hv_type_MemoryError);
    gc_debug_fail_after(1);
    EXPECT_EQ(raised([&] { hv_obj_list_insert(list, 0, hv_const_true); }), &hv_type_MemoryError);
    hv_obj_t three = hv_obj_new_list(3, nullptr);
    gc_debug_fail_after(1);
    EXPECT_EQ(raised([&] { hv_binary_op(HV_BINARY_OP_INPLACE_ADD, list, three); }), &hv_type_MemoryError);
    gc_debug_fail_after(0);
    // Checked after all three failures together, so a length or capacity changed before the memory
    // was obtained would show here.
    EXPECT_EQ(as_list(list)->len, 4u);
    EXPECT_EQ(as_list(list)->alloc, 4u);
    EXPECT_EQ(as_list(list)->items, items);
    EXPECT_EQ(as_list(list)->items[0], hv_const_none);

    hv_obj_t d = hv_obj_new_dict(0);
    hv_obj_dict_store(d, hv_obj_new_small_int(1), hv_obj_new_small_int(2));
    hv_obj_dict_store(d, hv_obj_new_small_int(3), hv_obj_new_small_int(4));  // 2 slots, full
    gc_debug_fail_after(1);
    EXPECT_EQ(raised([&] { hv_obj_dict_store(d, hv_obj_new_small_int(5), hv_const_none); }), &hv_type_MemoryError);
    gc_debug_fail_after(0);
    // The entries must also still be found by lookup, which a table replaced or partly moved
    // before the failure could break.
    EXPECT_EQ(hv_obj_dict_len(d), 2u);
    EXPECT_EQ(hv_obj_dict_get(d, hv_obj_new_small_int(3)), hv_obj_new_small_int(4));
}

}  // namespace
