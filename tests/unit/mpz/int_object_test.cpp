// The int type over small integers and int objects: normalisation back to small integers, floor division
// and shift signs, bitwise operations on negative numbers, conversions, text and bytes.
#include <gtest/gtest.h>

#include <math.h>

#include <string>

#include "py/hvprint.h"
#include "py/objint.h"
#include "py/runtime.h"
#include "tests/unit/object/core_test_support.h"

namespace {

// Calls the int type's operations directly and checks both the value and the representation of
// what comes back. Operands are built from machine integers, decimal text or powers of two, passed
// through the unary and binary operation entry points, and mostly compared as text, because many
// results exceed a machine word. The recurring boundary is 2**30: values from -(2**30) to 2**30 -
// 1 must come back as small integers, the rest as int objects.
class IntObject : public CoreTest {};

hv_obj_t I(hv_int_t v) { return hv_obj_new_int(v); }

// The parser takes the sign as a flag, so the minus is skipped first and strlen counts digits
// only: "-12" is passed as "12", length 2, neg true.
hv_obj_t big(const char *decimal) {
    const char *s = decimal;
    bool neg = *s == '-';
    if (neg) {
        ++s;
    }
    return hv_obj_new_int_from_str_len(&s, strlen(s), neg, 10);
}

// The result is read through the returned pointer and length, since the formatter may replace buf
// with a heap block when 16 bytes are too few. Copying into a std::string frees the caller from
// the lifetime of either buffer.
std::string text(hv_obj_t o, int base = 10, const char *prefix = nullptr, char comma = 0) {
    char stack_buf[16];
    char *buf = stack_buf;
    size_t size = sizeof stack_buf, len;
    char *s = hv_obj_int_formatted(&buf, &size, &len, o, base, prefix, 'a', comma);
    return std::string(s, len);
}

hv_obj_t op(hv_binary_op_t o, hv_obj_t a, hv_obj_t b) { return hv_obj_int_binary_op(o, a, b); }

// Uses the int type's own left shift, so a broken shift shows up in nearly all the tests below.
hv_obj_t pow2(int n) { return op(HV_BINARY_OP_LSHIFT, I(1), I(n)); }

TEST_F(IntObject, ResultsThatFitComeBackAsSmallIntegers) {
    hv_obj_t p30 = pow2(30);
    EXPECT_TRUE(hv_obj_is_type(p30, &hv_type_int)) << "2**30 needs an int object";
    hv_obj_t p30m1 = op(HV_BINARY_OP_SUBTRACT, p30, I(1));
    ASSERT_TRUE(hv_obj_is_small_int(p30m1));
    EXPECT_EQ(HV_OBJ_SMALL_INT_VALUE(p30m1), 1073741823);
    hv_obj_t p31 = pow2(31);
    // 2**31 // 2 is 2**30, still one too large for a small integer; 2**31 // 4 is 2**29 and must
    // be normalised back.
    EXPECT_TRUE(hv_obj_is_type(op(HV_BINARY_OP_FLOOR_DIVIDE, p31, I(2)), &hv_type_int));
    hv_obj_t q4 = op(HV_BINARY_OP_FLOOR_DIVIDE, p31, I(4));
    ASSERT_TRUE(hv_obj_is_small_int(q4));
    EXPECT_EQ(HV_OBJ_SMALL_INT_VALUE(q4), 1 << 29);
    // -(2**30) is the smallest small integer; its negation is not.
    hv_obj_t m30 = hv_obj_int_unary_op(HV_UNARY_OP_NEGATIVE, p30);
    ASSERT_TRUE(hv_obj_is_small_int(m30));
    EXPECT_TRUE(hv_obj_is_type(hv_obj_int_unary_op(HV_UNARY_OP_NEGATIVE, m30), &hv_type_int));
    // The machine-integer constructors keep the same rule.
    EXPECT_TRUE(hv_obj_is_small_int(hv_obj_new_int(HV_SMALL_INT_MAX)));
    EXPECT_TRUE(hv_obj_is_type(hv_obj_new_int(HV_SMALL_INT_MAX + 1), &hv_type_int));
    EXPECT_TRUE(hv_obj_is_small_int(hv_obj_new_int_from_uint((1u << 30) - 1)));
    EXPECT_TRUE(hv_obj_is_type(hv_obj_new_int_from_uint(1u << 30), &hv_type_int));
}

TEST_F(IntObject, FloorDivisionAndModuloFollowTheDivisorsSign) {
    struct Case {
        // Each row satisfies a == q * b + r, with r either zero or of the divisor's sign: -7 == -4
        // * 2 + 1 and 7 == -4 * -2 - 1.
        hv_int_t a, b, q, r;
    } cases[] = {{-7, 2, -4, 1}, {7, -2, -4, -1}, {-7, -2, 3, -1}, {7, 2, 3, 1}, {-6, 3, -2, 0}, {0, -5, 0, 0}};
    for (const Case &c : cases) {
        EXPECT_EQ(hv_small_int_floor_divide(c.a, c.b), c.q) << c.a << " // " << c.b;
        EXPECT_EQ(hv_small_int_modulo(c.a, c.b), c.r) << c.a << " % " << c.b;
        // The same through big operands: (a * 2**40) // (b * 2**40) has the same quotient.
        hv_obj_t ba = op(HV_BINARY_OP_MULTIPLY, I(c.a), pow2(40)), bb = op(HV_BINARY_OP_MULTIPLY, I(c.b), pow2(40));
        EXPECT_EQ(text(op(HV_BINARY_OP_FLOOR_DIVIDE, ba, bb)), std::to_string(c.q));
        // Scaling both operands scales the remainder too, so r * 2**40 is expected rather than r.
        EXPECT_EQ(text(op(HV_BINARY_OP_MODULO, ba, bb)), text(op(HV_BINARY_OP_MULTIPLY, I(c.r), pow2(40))));
    }
    // -(2**40) // 3 rounds down.
    EXPECT_EQ(text(op(HV_BINARY_OP_FLOOR_DIVIDE, big("-1099511627776"), I(3))), "-366503875926");
    // Rounding down gives -157073089683 * 7 == -1099511627781, which leaves a remainder of 5,
    // positive like the divisor.
    hv_obj_t dm = op(HV_BINARY_OP_DIVMOD, big("-1099511627776"), I(7));
    ASSERT_TRUE(hv_obj_is_type(dm, &hv_type_tuple));
    EXPECT_EQ(text(((hv_obj_tuple_t *)dm)->items[0]), "-157073089683");
    EXPECT_EQ(text(((hv_obj_tuple_t *)dm)->items[1]), "5");
}

TEST_F(IntObject, ShiftsAndBitwiseOperationsOnNegativeNumbers) {
    hv_obj_t p40 = pow2(40), m40 = hv_obj_int_unary_op(HV_UNARY_OP_NEGATIVE, pow2(40));
    // Right shift rounds down, not toward zero: -5 / 2 is -2.5, which becomes -3. Once the bits
    // are all shifted out, a negative number therefore settles at -1 and a positive one at 0.
    EXPECT_EQ(text(op(HV_BINARY_OP_RSHIFT, I(-5), I(1))), "-3");
    EXPECT_EQ(text(op(HV_BINARY_OP_RSHIFT, m40, I(100))), "-1");
    EXPECT_EQ(text(op(HV_BINARY_OP_RSHIFT, p40, I(100))), "0");
    EXPECT_EQ(text(op(HV_BINARY_OP_RSHIFT, m40, I(40))), "-1");
    // Negative numbers act as two's complement with endless sign bits. -(2**40) has its low 40
    // bits clear, so AND with 0xFFFF gives 0 and OR with 1 adds one; XOR with -1 inverts, and ~x
    // is -x - 1.
    EXPECT_EQ(text(op(HV_BINARY_OP_AND, m40, I(0xFFFF))), "0");
    EXPECT_EQ(text(op(HV_BINARY_OP_OR, m40, I(1))), "-1099511627775");
    EXPECT_EQ(text(op(HV_BINARY_OP_XOR, m40, I(-1))), "1099511627775");
    EXPECT_EQ(text(hv_obj_int_unary_op(HV_UNARY_OP_INVERT, p40)), "-1099511627777");
    EXPECT_EQ(text(hv_obj_int_unary_op(HV_UNARY_OP_INVERT, m40)), "1099511627775");
    Raised r = catch_raise([&] { op(HV_BINARY_OP_LSHIFT, p40, I(-1)); });
    EXPECT_EQ(r.type, &hv_type_ValueError);
    EXPECT_EQ(r.message, "negative shift count");
    r = catch_raise([&] { op(HV_BINARY_OP_FLOOR_DIVIDE, p40, I(0)); });
    EXPECT_EQ(r.type, &hv_type_ZeroDivisionError);
    r = catch_raise([&] { op(HV_BINARY_OP_MODULO, p40, I(0)); });
    EXPECT_EQ(r.type, &hv_type_ZeroDivisionError);
}

TEST_F(IntObject, ComparisonsTrueDivisionAndUnsupportedOperands) {
    hv_obj_t p100 = pow2(100), p99 = pow2(99);
    EXPECT_EQ(op(HV_BINARY_OP_LESS, p99, p100), hv_const_true);
    EXPECT_EQ(op(HV_BINARY_OP_MORE_EQUAL, I(-1), p99), hv_const_false);
    // The operands are separate objects, so this holds only if equality compares values.
    EXPECT_EQ(op(HV_BINARY_OP_EQUAL, p99, op(HV_BINARY_OP_FLOOR_DIVIDE, p100, I(2))), hv_const_true);
    hv_obj_t q = op(HV_BINARY_OP_TRUE_DIVIDE, p100, p99);
    ASSERT_TRUE(hv_obj_is_float(q));
    EXPECT_EQ(hv_obj_float_get(q), 2.0f);
    EXPECT_EQ(text(op(HV_BINARY_OP_ADD, p99, hv_const_true)), text(op(HV_BINARY_OP_ADD, p99, I(1))));
    // An unsupported operand or operator is reported by a null result, not by raising.
    EXPECT_EQ(op(HV_BINARY_OP_ADD, p99, hv_const_none), HV_OBJ_NULL);
    EXPECT_EQ(op(HV_BINARY_OP_MAT_MULTIPLY, p99, p99), HV_OBJ_NULL);
    // In-place forms behave like the plain ones.
    EXPECT_EQ(text(op(HV_BINARY_OP_INPLACE_SUBTRACT, p99, p99)), "0");
}

TEST_F(IntObject, ConversionsToMachineIntegersAndFloats) {
    hv_obj_t p31 = pow2(31);
    // 2**31 is the first value beyond a signed 32-bit word. 2**31 - 1 converts, although it is too
    // large for a small integer.
    Raised r = catch_raise([&] { hv_obj_int_get_checked(p31); });
    EXPECT_EQ(r.type, &hv_type_OverflowError);
    EXPECT_EQ(r.message, "overflow converting long int to machine word");
    EXPECT_EQ(hv_obj_int_get_checked(op(HV_BINARY_OP_SUBTRACT, p31, I(1))), 2147483647);
    // Truncation keeps the low word: 2**40 + 5 gives 5, and -(2**40 + 5) gives -5.
    EXPECT_EQ(hv_obj_int_get_truncated(op(HV_BINARY_OP_ADD, pow2(40), I(5))), 5);
    EXPECT_EQ(hv_obj_int_get_truncated(big("-1099511627781")), -5);
    EXPECT_EQ(hv_obj_int_sign(big("-1099511627781")), -1);
    EXPECT_EQ(hv_obj_int_sign(I(0)), 0);
    EXPECT_EQ(hv_obj_int_as_float_impl(pow2(100)), 1.2676506e30f);

    // Floats: truncation toward zero, exact values for large magnitudes, NaN and infinities refused.
    EXPECT_EQ(text(hv_obj_new_int_from_float(3.9f)), "3");
    EXPECT_EQ(text(hv_obj_new_int_from_float(-3.9f)), "-3");
    // The digits are those of the float nearest to 1e20, not of 1e20 itself.
    EXPECT_EQ(text(hv_obj_new_int_from_float(1e20f)), "100000002004087734272");
    EXPECT_EQ(text(hv_obj_new_int_from_float(-1073741824.0f)), "-1073741824");
    // The small range is not symmetric: -(2**30) fits, +2**30 needs an object.
    EXPECT_TRUE(hv_obj_is_small_int(hv_obj_new_int_from_float(-1073741824.0f)));
    EXPECT_TRUE(hv_obj_is_type(hv_obj_new_int_from_float(1073741824.0f), &hv_type_int));
    r = catch_raise([&] { hv_obj_new_int_from_float(NAN); });
    EXPECT_EQ(r.type, &hv_type_ValueError);
    EXPECT_EQ(r.message, "can't convert NaN to int");
    r = catch_raise([&] { hv_obj_new_int_from_float(-INFINITY); });
    EXPECT_EQ(r.type, &hv_type_OverflowError);
    EXPECT_EQ(r.message, "can't convert inf to int");
}

TEST_F(IntObject, TextInBasesWithPrefixAndSeparators) {
    // Zero still prints one digit after the prefix, and a minus sign goes before the prefix.
    EXPECT_EQ(text(I(0), 16, "0x"), "0x0");
    EXPECT_EQ(text(I(-255), 16, "0x"), "-0xff");
    // Decimal digits are grouped in threes and hexadecimal digits in fours, counted from the
    // right; 123456 must not gain a leading comma.
    EXPECT_EQ(text(I(1234567), 10, nullptr, ','), "1,234,567");
    EXPECT_EQ(text(I(123456), 10, nullptr, ','), "123,456");
    EXPECT_EQ(text(I(0x12345), 16, nullptr, '_'), "1_2345");
    EXPECT_EQ(text(I(-1073741824), 2), "-1000000000000000000000000000000");
    EXPECT_EQ(text(pow2(64), 10, nullptr, '_'), "18_446_744_073_709_551_616");
    EXPECT_EQ(text(pow2(64), 36), "3w5e11264sgsg");
    // A long number outgrows the caller's buffer: the formatter takes a heap block and reports its size.
    char stack_buf[16];
    char *buf = stack_buf;
    size_t size = sizeof stack_buf, len;
    char *s = hv_obj_int_formatted(&buf, &size, &len, pow2(200), 10, nullptr, 'a', 0);
    // 2**200 has 61 digits, so buf must have moved off the 16-byte array, and size must leave a
    // byte beyond the text.
    EXPECT_NE(buf, stack_buf);
    EXPECT_GE(size, len + 1);
    EXPECT_EQ(std::string(s, len), "1606938044258990275541962092341162602522202993782792835301376");
    // The sizes are upper bounds: 14 bytes here, while ten digits, a sign and a terminator need
    // 12.
    EXPECT_EQ(hv_int_format_size(32, 10, nullptr, 0), 32u / 3 + 1 + 3);
    EXPECT_EQ(hv_int_format_size(32, 16, "0x", '_'), 9u + 2 + 2 + 3);

    vstr_t v;
    hv_print_t p;
    // The printed text has 31 characters, so the string must grow past its initial 16.
    vstr_init_print(&v, 16, &p);
    hv_obj_int_print(&p, big("-123456789012345678901234567890"), PRINT_REPR);
    EXPECT_EQ(std::string(v.buf, v.len), "-123456789012345678901234567890");
}

TEST_F(IntObject, BytesInBothOrders) {
    uint8_t buf[12];
    hv_obj_int_to_bytes_impl(I(-1), false, 2, buf);
    EXPECT_EQ(buf[0], 0xFF);
    EXPECT_EQ(buf[1], 0xFF);
    // The flag true selects big-endian. Bit 80 lies in the eleventh byte from the low end, which
    // is index 1 of 12, and 0x0102 fills the last two.
    hv_obj_int_to_bytes_impl(op(HV_BINARY_OP_ADD, pow2(80), I(0x0102)), true, 12, buf);
    const uint8_t want_be[12] = {0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 1, 2};
    EXPECT_EQ(memcmp(buf, want_be, 12), 0);
    // In 48 bits, -(2**40) is 0xFF0000000000, so in little-endian order only the last byte is set.
    hv_obj_int_to_bytes_impl(hv_obj_int_unary_op(HV_UNARY_OP_NEGATIVE, pow2(40)), false, 6, buf);
    const uint8_t want_neg[6] = {0, 0, 0, 0, 0, 0xFF};
    EXPECT_EQ(memcmp(buf, want_neg, 6), 0);

    const uint8_t one_le[2] = {1, 0};
    // Comparing handles directly works because a small integer carries its value in the handle;
    // the 2**30 result below is an object and is compared as text.
    EXPECT_EQ(hv_obj_int_from_bytes_impl(false, 2, one_le), I(1));
    const uint8_t small_be[4] = {0x3F, 0xFF, 0xFF, 0xFF};
    EXPECT_EQ(hv_obj_int_from_bytes_impl(true, 4, small_be), I(0x3FFFFFFF));
    const uint8_t big_be[4] = {0x40, 0, 0, 0};
    EXPECT_EQ(text(hv_obj_int_from_bytes_impl(true, 4, big_be)), "1073741824");
    EXPECT_EQ(text(hv_obj_int_from_bytes_impl(true, 12, want_be)), text(op(HV_BINARY_OP_ADD, pow2(80), I(0x0102))));
}

TEST_F(IntObject, HashAndTruthOfIntObjects) {
    // The hash follows the low word and keeps the sign: 2**64 + 77 hashes to 77, its negation to
    // -77.
    hv_obj_t h = hv_obj_int_unary_op(HV_UNARY_OP_HASH, op(HV_BINARY_OP_ADD, pow2(64), I(77)));
    EXPECT_EQ(h, I(77));
    EXPECT_EQ(hv_obj_int_unary_op(HV_UNARY_OP_HASH, big("-18446744073709551693")), I(-77));
    EXPECT_EQ(hv_obj_int_unary_op(HV_UNARY_OP_BOOL, pow2(40)), hv_const_true);
    hv_obj_t p40 = pow2(40);
    // The absolute value of a non-negative object is the object itself, not a copy.
    EXPECT_EQ(hv_obj_int_unary_op(HV_UNARY_OP_ABS, p40), p40);
    EXPECT_EQ(text(hv_obj_int_unary_op(HV_UNARY_OP_ABS, big("-1099511627776"))), "1099511627776");
}

}  // namespace
