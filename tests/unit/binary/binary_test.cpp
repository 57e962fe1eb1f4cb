// The packing routines: half floats against the host compiler's binary16 conversions, the integer range
// checks at their boundaries, and element reads and writes in each byte order.
#include <gtest/gtest.h>

#include <math.h>
#include <string.h>

#include <bit>

#include "py/binary.h"
#include "py/gc.h"
#include "py/objarray.h"
#include "py/objslice.h"
#include "py/objstr.h"
#include "py/objint.h"
#include "py/runtime.h"
#include "tests/unit/object/core_test_support.h"

namespace {

class BinaryTest : public CoreTest {};

TEST(HalfFloat, EveryHalfSurvivesTheRoundTrip) {
    for (uint32_t h = 0; h <= 0xFFFF; h++) {
        float f = hv_binary_half_to_float((uint16_t)h);
        _Float16 ref = std::bit_cast<_Float16>((uint16_t)h);
        if (isnan((float)ref)) {
            ASSERT_TRUE(isnan(f)) << std::hex << h;
            continue;
        }
        ASSERT_EQ(std::bit_cast<uint32_t>(f), std::bit_cast<uint32_t>((float)ref)) << std::hex << h;
        ASSERT_EQ(hv_binary_float_to_half(f), h) << std::hex << h;
    }
}

// Between two neighbouring halves, every float other than the exact midpoint rounds to the nearer one,
// as the host's round-to-nearest does (midpoints round up here, to even there). Below the normal range the
// mantissa is rounded to 10 bits before the shift into a subnormal, so floats within a float's rounding
// of the midpoint may round up there: those are left out.
TEST(HalfFloat, FloatsBetweenHalvesRoundToTheNearer) {
    for (uint32_t h = 0; h < 0x7BFF; h++) {
        float lo = hv_binary_half_to_float((uint16_t)h);
        float hi = hv_binary_half_to_float((uint16_t)(h + 1));
        float mid = lo + (hi - lo) / 2;
        bool subnormal = h < 0x0400;
        for (float f : {nextafterf(lo, hi), nextafterf(mid, lo), nextafterf(mid, hi), nextafterf(hi, lo)}) {
            if (subnormal && fabsf(f - mid) < (hi - lo) / 4) {
                continue;
            }
            uint16_t ref = std::bit_cast<uint16_t>((_Float16)f);
            ASSERT_EQ(hv_binary_float_to_half(f), ref) << f;
            ASSERT_EQ(hv_binary_float_to_half(-f), ref | 0x8000) << -f;
        }
        ASSERT_EQ(hv_binary_float_to_half(mid), h + 1) << mid;
    }
    EXPECT_EQ(hv_binary_float_to_half(65504.0f), 0x7BFF);
    EXPECT_EQ(hv_binary_float_to_half(65520.0f), 0x7C00);
    EXPECT_EQ(hv_binary_float_to_half(1.9999f), 0x4000);
    EXPECT_EQ(hv_binary_float_to_half(1e-10f), 0x0000);
    EXPECT_EQ(hv_binary_float_to_half(-1e-10f), 0x8000);
    EXPECT_EQ(hv_binary_float_to_half(INFINITY), 0x7C00);
    EXPECT_EQ(hv_binary_float_to_half(NAN) & 0x7C00, 0x7C00);
    EXPECT_NE(hv_binary_float_to_half(NAN) & 0x3FF, 0);
}

TEST_F(BinaryTest, RangeChecksAtTheBoundaries) {
    struct Case {
        long long value;
        size_t nbytes;
        bool is_signed;
        bool fits;
    } cases[] = {
        {127, 1, true, true},
        {128, 1, true, false},
        {-128, 1, true, true},
        {-129, 1, true, false},
        {255, 1, false, true},
        {256, 1, false, false},
        {-1, 1, false, false},
        {0, 1, false, true},
        {32767, 2, true, true},
        {-32769, 2, true, false},
        {65535, 2, false, true},
        {65536, 2, false, false},
        {2147483647LL, 4, true, true},
        {2147483648LL, 4, true, false},
        {-2147483648LL, 4, true, true},
        {-2147483649LL, 4, true, false},
        {4294967295LL, 4, false, true},
        {4294967296LL, 4, false, false},
        {-1, 4, false, false},
        {-1073741824LL, 8, false, false},
        {(long long)0x7FFFFFFFFFFFFFFFLL, 8, true, true},
        {(long long)0x8000000000000000ULL, 8, true, true},
        {-1, 8, false, false},
        {1LL << 40, 8, false, true},
    };
    for (const Case &c : cases) {
        hv_obj_t v = (c.value >= HV_SMALL_INT_MIN && c.value <= HV_SMALL_INT_MAX)
                         ? hv_obj_new_small_int((hv_int_t)c.value)
                         : hv_obj_new_int_from_ll(c.value);
        Raised r = catch_raise([&] { hv_obj_int_buffer_overflow_check(v, c.nbytes, c.is_signed); });
        if (c.fits) {
            EXPECT_EQ(r.type, nullptr) << c.value << " in " << c.nbytes;
        } else {
            EXPECT_EQ(r.type, &hv_type_OverflowError) << c.value << " in " << c.nbytes;
            EXPECT_EQ(r.message, "value must fit in " + std::to_string(c.nbytes) + " byte(s)");
        }
    }
    // Unsigned 8-byte values up to 2^64 - 1 fit, 2^64 does not.
    hv_obj_t max_u64 = hv_obj_new_int_from_ull(~0ULL);
    EXPECT_EQ(catch_raise([&] { hv_obj_int_buffer_overflow_check(max_u64, 8, false); }).type, nullptr);
    hv_obj_t two_64 = hv_binary_op(HV_BINARY_OP_ADD, max_u64, hv_obj_new_small_int(1));
    EXPECT_EQ(catch_raise([&] { hv_obj_int_buffer_overflow_check(two_64, 8, false); }).type, &hv_type_OverflowError);
}

TEST_F(BinaryTest, ValuesInEachByteOrder) {
    uint8_t buf[16];
    struct Case {
        char order, code;
        long long value;
        const char *bytes;  // hex
    } cases[] = {
        {'<', 'h', -2, "feff"},
        {'>', 'h', -2, "fffe"},
        {'<', 'I', 0x01020304, "04030201"},
        {'>', 'I', 0x01020304, "01020304"},
        {'<', 'q', -2, "feffffffffffffff"},
        {'>', 'q', -2, "fffffffffffffffe"},
        {'>', 'Q', 1LL << 40, "0000010000000000"},
        {'<', 'q', 1LL << 62, "0000000000000040"},
        {'>', 'b', -1, "ff"},
        {'<', 'L', 3000000000LL, "005ed0b2"},
    };
    for (const Case &c : cases) {
        hv_obj_t v = (c.value >= HV_SMALL_INT_MIN && c.value <= HV_SMALL_INT_MAX)
                         ? hv_obj_new_small_int((hv_int_t)c.value)
                         : hv_obj_new_int_from_ll(c.value);
        memset(buf, 0xAA, sizeof buf);
        uint8_t *p = buf;
        hv_binary_set_val(c.order, c.code, v, buf, &p);
        size_t n = (size_t)(p - buf);
        std::string hex;
        for (size_t i = 0; i < n; i++) {
            char t[3];
            snprintf(t, sizeof t, "%02x", buf[i]);
            hex += t;
        }
        EXPECT_EQ(hex, c.bytes) << c.order << c.code << " " << c.value;
        p = buf;
        hv_obj_t back = hv_binary_get_val(c.order, c.code, buf, &p);
        EXPECT_TRUE(hv_obj_equal(back, v)) << c.order << c.code << " " << c.value;
        EXPECT_EQ((size_t)(p - buf), n);
    }
    // Native order aligns each element from the record's start.
    uint8_t *p = buf + 1;
    hv_binary_set_val('@', 'i', hv_obj_new_small_int(7), buf, &p);
    EXPECT_EQ(p, buf + 8);
    EXPECT_EQ(hv_binary_get_int(4, true, false, buf + 4), 7);
}

}  // namespace

namespace {

// A failed allocation while an array grows raises MemoryError and leaves the array as it was.
class ArrayGrowthTest : public CoreTest {};

TEST_F(ArrayGrowthTest, FailedGrowthLeavesTheArrayAsItWas) {
    struct Op {
        const char *name;
        void (*run)(hv_obj_t a);
    } ops[] = {
        {"append", [](hv_obj_t a) { hv_obj_array_append(a, hv_obj_new_small_int(7)); }},
        {"extend", [](hv_obj_t a) { hv_obj_array_extend(a, hv_obj_new_bytes((const uint8_t *)"0123456789", 10)); }},
        {"slice store",
            [](hv_obj_t a) {
                hv_obj_subscr(a, hv_obj_new_slice(hv_obj_new_small_int(0), hv_obj_new_small_int(1), hv_const_none),
                    hv_obj_new_bytes((const uint8_t *)"0123456789abcdef0123", 20));
            }},
        {"repeat in place",
            [](hv_obj_t a) { hv_binary_op(HV_BINARY_OP_INPLACE_MULTIPLY, a, hv_obj_new_small_int(40)); }},
    };
    for (const Op &op : ops) {
        hv_obj_t a = hv_obj_new_bytearray(16, "abcdefghijklmnop");
        hv_obj_t neighbour = hv_obj_new_bytearray(16, "0123456789abcdef");  // keeps the block from growing in place
        gc_debug_fail_after(1);
        Raised r = catch_raise([&] { op.run(a); });
        gc_debug_fail_after(0);
        EXPECT_EQ(r.type, &hv_type_MemoryError) << op.name;
        hv_obj_array_t *o = (hv_obj_array_t *)a;
        EXPECT_EQ(o->len, 16u) << op.name;
        EXPECT_EQ(memcmp(o->items, "abcdefghijklmnop", 16), 0) << op.name;
        EXPECT_EQ(((hv_obj_array_t *)neighbour)->len, 16u);
        // Without the failure the same operation succeeds.
        op.run(a);
        EXPECT_GT(o->len, 16u) << op.name;
    }
}

}  // namespace

namespace {

class ByRefTest : public CoreTest {};

// A bytearray by reference writes into its maker's memory; growing it moves the elements into a heap block
// of its own and leaves the maker's memory alone (it is not a heap block that could be resized).
TEST_F(ByRefTest, GrowthCopiesOutOfTheMakersMemory) {
    uint8_t mem[4] = {1, 2, 3, 4};
    hv_obj_t b = hv_obj_new_bytearray_by_ref(sizeof mem, mem);
    hv_obj_subscr(b, hv_obj_new_small_int(0), hv_obj_new_small_int(9));
    EXPECT_EQ(mem[0], 9);
    hv_obj_array_append(b, hv_obj_new_small_int(5));
    hv_obj_array_t *o = (hv_obj_array_t *)b;
    EXPECT_EQ(o->len, 5u);
    EXPECT_NE(o->items, (void *)mem);
    EXPECT_EQ(memcmp(o->items, "\x09\x02\x03\x04\x05", 5), 0);
    hv_obj_subscr(b, hv_obj_new_small_int(1), hv_obj_new_small_int(7));
    EXPECT_EQ(mem[1], 2);
    // A view over the maker's memory sees it directly.
    uint8_t words[8] = {};
    hv_obj_t v = hv_obj_new_memoryview('i' | HV_OBJ_ARRAY_TYPECODE_FLAG_RW, 2, words);
    hv_obj_subscr(v, hv_obj_new_small_int(1), hv_obj_new_small_int(-2));
    EXPECT_EQ(memcmp(words + 4, "\xfe\xff\xff\xff", 4), 0);
}

}  // namespace
