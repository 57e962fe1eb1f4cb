// The object word, type records and the generic object operations.
#include <gtest/gtest.h>

#include <math.h>
#include <string.h>

#include <string>
#include <vector>

#include "py/hvprint.h"
#include "py/obj.h"
#include "py/objexcept.h"
#include "py/runtime.h"
#include "py/state.h"
#include "tests/unit/object/core_test_support.h"

namespace {

// The 32-bit object word, for comparing encodings bit by bit. Going through uintptr_t keeps the
// conversion from a pointer valid before it is narrowed.
uint32_t word(hv_const_obj_t o) { return (uint32_t)(uintptr_t)o; }

// Copying the bytes gives the exact bit pattern; reading the float through an integer pointer
// would break the aliasing rules.
uint32_t float_bits(float f) {
    uint32_t b;
    memcpy(&b, &f, 4);
    return b;
}

// The reverse copy, which lets tests build values no literal expresses, such as particular NaN
// patterns.
float bits_float(uint32_t b) {
    float f;
    memcpy(&f, &b, 4);
    return f;
}

std::string printed(hv_obj_t o, hv_print_kind_t kind) { return printed_obj(o, kind); }

// ---- The word ----

TEST(ObjectWord, SmallIntegerRangeEndsAtMinus2To30And2To30Minus1) {
    // One of the 32 bits marks the word as a small integer, which leaves 31 bits for a signed
    // value: -2^30 to 2^30 - 1.
    EXPECT_TRUE(hv_small_int_fits(HV_SMALL_INT_MIN));
    EXPECT_TRUE(hv_small_int_fits(HV_SMALL_INT_MAX));
    EXPECT_EQ(HV_SMALL_INT_MIN, -1073741824);
    EXPECT_EQ(HV_SMALL_INT_MAX, 1073741823);
    // One past the range is still an ordinary hv_int_t, so the argument itself doesn't overflow.
    EXPECT_FALSE(hv_small_int_fits(HV_SMALL_INT_MAX + 1));
    EXPECT_FALSE(hv_small_int_fits(HV_SMALL_INT_MIN - 1));
    EXPECT_FALSE(hv_small_int_fits(INT32_MIN));
    EXPECT_FALSE(hv_small_int_fits(INT32_MAX));
    for (hv_int_t v : {HV_SMALL_INT_MIN, -1, 0, 1, 12345, HV_SMALL_INT_MAX}) {
        hv_obj_t o = hv_obj_new_small_int(v);
        EXPECT_TRUE(hv_obj_is_small_int(o));
        EXPECT_EQ(hv_obj_small_int_value(o), v);
        // The value sits above a low bit of 1: 12345 becomes 24691 and -1 becomes 0xFFFFFFFF. The
        // shift is done unsigned so that negative values aren't shifted as signed ones.
        EXPECT_EQ(word(o), ((uint32_t)v << 1) | 1);
    }
}

TEST(ObjectWord, ImmediatesAndInternedStrings) {
    // None, False and True all end in the four bits 0xE (14 = 0x0E, 30 = 0x1E, 62 = 0x3E), while
    // interned strings end in 6. These numbers are the encoding itself, so a change to them
    // changes every stored word.
    EXPECT_EQ(word(hv_const_none), 14u);
    EXPECT_EQ(word(hv_const_false), 30u);
    EXPECT_EQ(word(hv_const_true), 62u);
    EXPECT_EQ(word(HV_OBJ_NULL), 0u);
    EXPECT_EQ(word(HV_OBJ_SENTINEL), 4u);
    for (hv_obj_t o : {hv_const_none, hv_const_false, hv_const_true}) {
        EXPECT_TRUE(hv_obj_is_immediate_obj(o));
        EXPECT_FALSE(hv_obj_is_qstr(o));
        EXPECT_FALSE(hv_obj_is_float(o));
    }
    hv_obj_t q = hv_obj_new_qstr(HV_QSTR_print);
    // The string's number is shifted up by four bits, and the low bits 6 mark the kind.
    EXPECT_EQ(word(q), (uint32_t)(HV_QSTR_print << 4) | 6);
    EXPECT_TRUE(hv_obj_is_qstr(q));
    EXPECT_FALSE(hv_obj_is_immediate_obj(q));
    EXPECT_EQ(hv_obj_qstr_value(q), (qstr)HV_QSTR_print);
    EXPECT_EQ(word(hv_obj_new_qstr(HV_QSTR_)), 0x16u);  // the empty string is q = 1
    // The largest interned-string number still has bits 23-31 clear.
    EXPECT_TRUE(hv_obj_is_qstr(hv_obj_new_qstr((1u << 19) - 1)));
}

TEST(ObjectWord, FloatBoxingExamples) {
    // The numbers agree with adding 0x80800000 to the float's bits modulo 2^32 and setting the low
    // two bits to 2: 0x3F800000 gives 0xC0000002, and infinity, 0x7F800000, wraps round to
    // 0x00000002.
    EXPECT_EQ(word(hv_obj_new_float(1.0f)), 0xC0000002u);
    EXPECT_EQ(hv_obj_float_get(hv_obj_new_float(1.0f)), 1.0f);
    EXPECT_EQ(word(hv_obj_new_float(INFINITY)), 0x00000002u);
    EXPECT_EQ(hv_obj_float_get(hv_obj_new_float(INFINITY)), INFINITY);
    EXPECT_EQ(hv_obj_float_get(hv_obj_new_float(-INFINITY)), -INFINITY);
    // Every NaN boxes to the canonical word, which unboxes to a NaN.
    for (uint32_t nan_bits : {0x7FC00000u, 0xFFC00000u, 0x7F800001u, 0x7FBFFFFFu, 0xFFFFFFFFu, 0x7FC00123u}) {
        float f = bits_float(nan_bits);
        // Checks the pattern itself first, so a mistake in the list isn't taken for a boxing
        // error.
        ASSERT_TRUE(isnan(f));
        EXPECT_EQ(word(hv_obj_new_float(f)), 0x00400002u) << std::hex << nan_bits;
    }
    EXPECT_TRUE(isnan(hv_obj_float_get(HV_OBJ_FROM_WORD(0x00400002))));
    // The two dropped mantissa bits are refilled from the two above them.
    EXPECT_EQ(float_bits(hv_obj_float_get(hv_obj_new_float(bits_float(0x3F80000Du)))), 0x3F80000Fu);
    // In 0x3F800001 the two bits above the dropped ones are 00, so the refill gives 0x3F800000 and
    // the lowest bit is lost. A float therefore doesn't always survive boxing unchanged.
    EXPECT_NE(hv_obj_float_get(hv_obj_new_float(bits_float(0x3F800001u))), bits_float(0x3F800001u));
}

// No finite float or infinity boxes to an interned-string, immediate, small-integer or pointer word.
TEST(ObjectWord, NoFloatLooksLikeAnotherKind) {
    // Fixed seed, so a failing sample shows up again on the next run.
    uint32_t x = 12345;
    std::vector<uint32_t> samples = {0, 0x80000000u, 0x7F800000u, 0xFF800000u, 0x7F7FFFFFu, 0x00000001u, 0x00800000u,
        0x7F000000u, 0x7F7FFFFCu, 0xFF7FFFFFu};
    for (int i = 0; i < 200000; i++) {
        // Unsigned arithmetic wraps modulo 2^32, which this generator relies on to cover the whole
        // range of bit patterns.
        x = x * 1664525u + 1013904223u;
        samples.push_back(x);
    }
    // Walks all 256 exponents with six mantissas in both signs, 3072 patterns. Exponent 0 gives
    // zeros and subnormals, 255 gives infinities and NaNs, places where random samples seldom
    // land.
    for (uint32_t e = 0; e < 256; e++) {
        for (uint32_t m : {0u, 1u, 2u, 3u, 0x400000u, 0x7FFFFFu}) {
            samples.push_back((e << 23) | m);
            samples.push_back(0x80000000u | (e << 23) | m);
        }
    }
    for (uint32_t bits : samples) {
        float f = bits_float(bits);
        hv_obj_t o = hv_obj_new_float(f);
        // Assertions stop at the first bad pattern; otherwise one encoding mistake could report a
        // failure for thousands of samples.
        ASSERT_TRUE(hv_obj_is_float(o)) << std::hex << bits;
        ASSERT_FALSE(hv_obj_is_small_int(o));
        ASSERT_FALSE(hv_obj_is_obj(o));
        ASSERT_FALSE(hv_obj_is_qstr_or_immediate(o));
        // NaNs are left out because they all collapse into one word and lose their own bits.
        if (!isnan(f)) {
            // Only the two lowest mantissa bits may change.
            ASSERT_EQ(float_bits(hv_obj_float_get(o)) & ~3u, bits & ~3u) << std::hex << bits;
        }
    }
}

// Raw words are used so that the type lookup is tested apart from the constructors. For example,
// 0x16 is the empty interned string and 0x00000002 is boxed infinity.
TEST(ObjectWord, TypeOfEachKind) {
    EXPECT_EQ(hv_obj_get_type(HV_OBJ_FROM_WORD(14)), &hv_type_NoneType);
    EXPECT_EQ(hv_obj_get_type(HV_OBJ_FROM_WORD(30)), &hv_type_bool);
    EXPECT_EQ(hv_obj_get_type(HV_OBJ_FROM_WORD(62)), &hv_type_bool);
    EXPECT_EQ(hv_obj_get_type(HV_OBJ_FROM_WORD(0x16)), &hv_type_str);
    EXPECT_EQ(hv_obj_get_type(hv_obj_new_qstr(HV_QSTR_print)), &hv_type_str);
    EXPECT_EQ(hv_obj_get_type(HV_OBJ_FROM_WORD(0x00000002)), &hv_type_float);
    EXPECT_EQ(hv_obj_get_type(hv_obj_new_small_int(-7)), &hv_type_int);
    // Ellipsis is an object with a type record, not an immediate word like None.
    EXPECT_EQ(hv_obj_get_type(hv_const_ellipsis), &hv_type_singleton);
    EXPECT_STREQ(hv_obj_get_type_str(hv_const_true), "bool");
    EXPECT_STREQ(hv_obj_get_type_str(hv_const_none), "NoneType");
}

// ---- Type records ----

hv_obj_t fake_subscr(hv_obj_t, hv_obj_t, hv_obj_t) { return HV_OBJ_NULL; }
void fake_print(const hv_print_t *print, hv_obj_t, hv_print_kind_t) { hv_print_str(print, "fake"); }
// Slots are given as name and function pairs after the flags; their order here decides the index
// each one gets.
HV_DEFINE_CONST_OBJ_TYPE(
    two_slot_type, HV_QSTR_object, TYPEFLAG_STACK_SLICE_OK, subscr, fake_subscr, print, fake_print);
HV_DEFINE_CONST_OBJ_TYPE(no_slot_type, HV_QSTR_object, 0);

// Slot indices count from 1, and 0 means the type lacks that slot. That is why subscr is 1, print
// is 2, and make_new, which wasn't given, is 0.
TEST(TypeRecord, SlotsArePackedInTheOrderGiven) {
    EXPECT_EQ(two_slot_type.slot_index_subscr, 1);
    EXPECT_EQ(two_slot_type.slot_index_print, 2);
    EXPECT_EQ(two_slot_type.slot_index_make_new, 0);
    EXPECT_EQ(two_slot_type.slot_index_locals_dict, 0);
    EXPECT_EQ(HV_OBJ_TYPE_GET_SLOT(&two_slot_type, subscr), fake_subscr);
    EXPECT_EQ(HV_OBJ_TYPE_GET_SLOT(&two_slot_type, print), fake_print);
    // The OR_NULL form is for slots that may be missing; call has none here and gives a null
    // pointer.
    EXPECT_EQ(HV_OBJ_TYPE_GET_SLOT_OR_NULL(&two_slot_type, call), nullptr);
    EXPECT_EQ(two_slot_type.base.type, &hv_type_type);
    EXPECT_EQ(two_slot_type.flags, TYPEFLAG_STACK_SLICE_OK);
    // A type with k slots takes 20 + 4k bytes.
    EXPECT_EQ(offsetof(hv_obj_type_t, slots), 20u);
    EXPECT_FALSE(HV_OBJ_TYPE_HAS_SLOT(&no_slot_type, print));
}

// ---- Test types for the generic operations ----

struct test_obj_t {
    // Must stay the first member: object pointers are cast to this struct, and the type is read
    // from the start of the object.
    hv_obj_base_t base;
    // Its meaning depends on the type record: the number compared, the length, or the source of
    // truth and conversions.
    hv_int_t value;
};

// Shared log written by both equality operators below. Tests read it to see which operand's type
// was asked, in what order and how often; it is global because a slot function has no other way to
// reach the test.
struct call_log_t {
    std::vector<std::pair<hv_obj_t, hv_obj_t>> calls;  // (lhs, rhs) of every binary-operator call
    // Runs in step with calls: the same index describes the same call.
    std::vector<int> ops;
} eq_log;

// Equal when the values are equal; answers NOT_EQUAL itself only for the type with EQ_HAS_NE.
hv_obj_t logged_binary_op(hv_binary_op_t op, hv_obj_t lhs, hv_obj_t rhs) {
    // Logged before anything is decided, so calls that end in "not supported" count as well.
    eq_log.calls.push_back({lhs, rhs});
    eq_log.ops.push_back(op);
    // Valid because the operator is reached through the left operand's type, so lhs is a test
    // object even when the caller had it on the right.
    test_obj_t *l = (test_obj_t *)lhs;
    hv_int_t rv;
    if (hv_obj_is_small_int(rhs)) {
        rv = hv_obj_small_int_value(rhs);
    } else if (hv_obj_is_obj(rhs) && rhs != HV_OBJ_NULL && hv_obj_get_type(rhs) == hv_obj_get_type(lhs)) {
        // Only read once both types are known to be equal; any other object has an unknown layout.
        rv = ((test_obj_t *)rhs)->value;
    } else {
        // HV_OBJ_NULL means this type has no answer, which leaves the caller to try the other
        // operand or fall back to identity.
        return HV_OBJ_NULL;
    }
    if (op == HV_BINARY_OP_EQUAL) {
        return hv_obj_new_bool(l->value == rv);
    }
    if (op == HV_BINARY_OP_NOT_EQUAL) {
        return hv_obj_new_small_int(99);  // recognisable: passed through as it is
    }
    return HV_OBJ_NULL;
}

// Behaves like NaN: answers false for EQUAL even when both operands are the same object.
hv_obj_t never_equal_op(hv_binary_op_t op, hv_obj_t lhs, hv_obj_t rhs) {
    eq_log.calls.push_back({lhs, rhs});
    eq_log.ops.push_back(op);
    return op == HV_BINARY_OP_EQUAL ? hv_const_false : HV_OBJ_NULL;
}

// Length is the value; truth is not answered (so the length decides).
hv_obj_t len_unary_op(hv_unary_op_t op, hv_obj_t self) {
    // Any other request gets HV_OBJ_NULL, so a truth test finds no direct answer and moves on to
    // the length.
    if (op == HV_UNARY_OP_LEN) {
        return hv_obj_new_small_int(((test_obj_t *)self)->value);
    }
    return HV_OBJ_NULL;
}

// Truth answered directly: true exactly for odd values. INT_MAYBE answers the value.
hv_obj_t bool_unary_op(hv_unary_op_t op, hv_obj_t self) {
    // Truth, integer and float answers all differ on purpose. For value 4 they are false, 40 and
    // 2.0, so a test can tell which request produced its result.
    hv_int_t v = ((test_obj_t *)self)->value;
    if (op == HV_UNARY_OP_BOOL) {
        return hv_obj_new_bool(v & 1);
    }
    if (op == HV_UNARY_OP_INT_MAYBE) {
        return hv_obj_new_small_int(v * 10);
    }
    if (op == HV_UNARY_OP_FLOAT_MAYBE) {
        return hv_obj_new_float((float)v / 2);
    }
    return HV_OBJ_NULL;
}

// A sequence of `value` items, item i being 100 + i; it refuses stores and deletions.
hv_obj_t seq_subscr(hv_obj_t self, hv_obj_t index, hv_obj_t value) {
    (void)self;
    // The third argument selects the operation: the sentinel means load, HV_OBJ_NULL delete,
    // anything else store. The index isn't checked against the length, so stopping in time is up
    // to the caller.
    if (value == HV_OBJ_SENTINEL) {
        return hv_obj_new_small_int(100 + hv_obj_small_int_value(index));
    }
    return HV_OBJ_NULL;
}

// Same operator under three flag settings, so differences in the log come from the flags alone.
HV_DEFINE_CONST_OBJ_TYPE(eq_same_type, HV_QSTR_object, 0, binary_op, logged_binary_op);
HV_DEFINE_CONST_OBJ_TYPE(eq_across_type, HV_QSTR_object, TYPEFLAG_EQ_ACROSS_TYPES, binary_op, logged_binary_op);
HV_DEFINE_CONST_OBJ_TYPE(eq_has_ne_type, HV_QSTR_object, TYPEFLAG_EQ_HAS_NE, binary_op, logged_binary_op);
HV_DEFINE_CONST_OBJ_TYPE(irreflexive_type, HV_QSTR_object, TYPEFLAG_EQ_IRREFLEXIVE, binary_op, never_equal_op);
// Named "list" so that error messages built from the type name have a known text.
HV_DEFINE_CONST_OBJ_TYPE(sized_type, HV_QSTR_list, 0, unary_op, len_unary_op, subscr, seq_subscr);
HV_DEFINE_CONST_OBJ_TYPE(truthy_type, HV_QSTR_object, 0, unary_op, bool_unary_op);

// Adds to the heap setup an empty call log, since the log is global and would still hold the calls
// of the previous test.
class Generic : public CoreTest {
protected:
    void SetUp() override {
        CoreTest::SetUp();
        eq_log = {};
    }
};

// ---- Equality ----

TEST_F(Generic, IdenticalObjectsAreEqualWithoutAskingTheirType) {
    // Objects can live on the stack here because the operations only need their address and type
    // pointer.
    test_obj_t a = {{&eq_same_type}, 1};
    EXPECT_TRUE(hv_obj_equal(&a, &a));
    // An empty log proves the shortcut was taken; the result alone would look the same if the type
    // had been asked.
    EXPECT_TRUE(eq_log.calls.empty());
    EXPECT_TRUE(hv_obj_equal(hv_obj_new_small_int(5), hv_obj_new_small_int(5)));
    EXPECT_FALSE(hv_obj_equal(hv_obj_new_small_int(5), hv_obj_new_small_int(6)));
    // The shortcut holds for NOT_EQUAL too, with the answer turned round.
    EXPECT_EQ(hv_obj_equal_not_equal(HV_BINARY_OP_NOT_EQUAL, &a, &a), hv_const_false);
}

TEST_F(Generic, IrreflexiveTypeIsAskedEvenForTheSameObject) {
    // The flag switches the identity shortcut off; without it this object would equal itself and
    // never_equal_op would not run.
    test_obj_t nan_like = {{&irreflexive_type}, 0};
    EXPECT_FALSE(hv_obj_equal(&nan_like, &nan_like));
    // One call only: false is a definite answer, so the right side isn't asked in turn.
    EXPECT_EQ(eq_log.calls.size(), 1u);
}

TEST_F(Generic, SmallIntegerOnTheLeftConsultsOnlyTheOtherTypeAsLeftOperand) {
    // The small integer's type isn't asked; the other object is, with the operands swapped so that
    // it finds itself on the left.
    test_obj_t b = {{&eq_across_type}, 7};
    EXPECT_TRUE(hv_obj_equal(hv_obj_new_small_int(7), &b));
    ASSERT_EQ(eq_log.calls.size(), 1u);
    EXPECT_EQ(eq_log.calls[0].first, (hv_obj_t)&b);
    EXPECT_EQ(eq_log.calls[0].second, hv_obj_new_small_int(7));
    // A type without EQ_ACROSS_TYPES is not asked about another type: the words decide.
    eq_log = {};
    test_obj_t c = {{&eq_same_type}, 7};
    // Both carry 7, yet they are unequal: without the flag the type is never given the chance to
    // compare them.
    EXPECT_FALSE(hv_obj_equal(hv_obj_new_small_int(7), &c));
    EXPECT_TRUE(eq_log.calls.empty());
}

TEST_F(Generic, StringOnTheLeftConsultsOnlyTheOtherType) {
    test_obj_t b = {{&eq_across_type}, 7};
    // The operator is called but has no answer for a string, so the comparison ends in "not
    // equal".
    EXPECT_FALSE(hv_obj_equal(hv_obj_new_qstr(HV_QSTR_print), &b));
    ASSERT_EQ(eq_log.calls.size(), 1u);
    EXPECT_EQ(eq_log.calls[0].first, (hv_obj_t)&b);
    // Two strings compare by content.
    hv_obj_str_t s = {{&hv_type_str}, 0, 5, (const uint8_t *)"print"};
    // The str object is built by hand with a hash field of 0 and isn't interned, so neither
    // identity nor the stored hash can give this answer; the bytes have to be compared.
    EXPECT_TRUE(hv_obj_equal(hv_obj_new_qstr(HV_QSTR_print), &s));
    EXPECT_FALSE(hv_obj_equal(hv_obj_new_qstr(HV_QSTR_len), &s));
}

TEST_F(Generic, BothSidesAreAskedInOrderThenIdentityDecides) {
    // Both values are 1 throughout, so each result depends on who is allowed to answer and not on
    // the numbers.
    test_obj_t a = {{&eq_same_type}, 1};
    test_obj_t b = {{&eq_across_type}, 1};
    // a's type cannot be asked (other type, no EQ_ACROSS_TYPES), so b's is, with b on the left.
    EXPECT_FALSE(hv_obj_equal(&a, &b));
    // Only b was asked, and it declined because a has another type; what remains is identity,
    // which says unequal.
    ASSERT_EQ(eq_log.calls.size(), 1u);
    EXPECT_EQ(eq_log.calls[0].first, (hv_obj_t)&b);
    // Same type: the left operand's type answers.
    eq_log = {};
    test_obj_t c = {{&eq_same_type}, 1};
    EXPECT_TRUE(hv_obj_equal(&a, &c));
    EXPECT_EQ(eq_log.calls[0].first, (hv_obj_t)&a);
    // Neither side can decide: unequal objects are unequal.
    eq_log = {};
    // No binary operator at all, so two distinct objects with the same value are unequal, and each
    // equals only itself.
    test_obj_t d = {{&no_slot_type}, 1};
    test_obj_t e = {{&no_slot_type}, 1};
    EXPECT_FALSE(hv_obj_equal(&d, &e));
    EXPECT_TRUE(hv_obj_equal(&d, &d));
}

TEST_F(Generic, NotEqualUsesTheTypesOwnAnswerOrNegatesEquality) {
    test_obj_t a = {{&eq_has_ne_type}, 1};
    test_obj_t b = {{&eq_has_ne_type}, 2};
    // The type's own result comes back untouched. It isn't turned into a bool, which 99 makes
    // visible.
    EXPECT_EQ(hv_obj_equal_not_equal(HV_BINARY_OP_NOT_EQUAL, &a, &b), hv_obj_new_small_int(99));
    test_obj_t c = {{&eq_same_type}, 1};
    test_obj_t d = {{&eq_same_type}, 2};
    EXPECT_EQ(hv_obj_equal_not_equal(HV_BINARY_OP_NOT_EQUAL, &c, &d), hv_const_true);
    EXPECT_EQ(eq_log.ops.back(), HV_BINARY_OP_EQUAL);  // asked for EQUAL, then negated
}

// ---- Truth and length ----

TEST_F(Generic, Truth) {
    // The constants and small integers are decided by value. Objects are decided by a direct truth
    // answer if the type gives one, then by length, and count as true when neither exists.
    EXPECT_FALSE(hv_obj_is_true(hv_const_false));
    EXPECT_FALSE(hv_obj_is_true(hv_const_none));
    EXPECT_TRUE(hv_obj_is_true(hv_const_true));
    EXPECT_FALSE(hv_obj_is_true(hv_obj_new_small_int(0)));
    EXPECT_TRUE(hv_obj_is_true(hv_obj_new_small_int(-3)));
    test_obj_t plain = {{&no_slot_type}, 0};
    EXPECT_TRUE(hv_obj_is_true(&plain));  // no unary operator: true
    test_obj_t empty = {{&sized_type}, 0};
    test_obj_t full = {{&sized_type}, 3};
    EXPECT_FALSE(hv_obj_is_true(&empty));  // length 0
    EXPECT_TRUE(hv_obj_is_true(&full));
    // The direct answer counts, not the stored number: 4 is nonzero and still false, because this
    // type calls only odd values true.
    test_obj_t odd = {{&truthy_type}, 3};
    test_obj_t even = {{&truthy_type}, 4};
    EXPECT_TRUE(hv_obj_is_true(&odd));
    EXPECT_FALSE(hv_obj_is_true(&even));
}

TEST_F(Generic, LengthOfObjectsWithoutOneRaisesTypeError) {
    test_obj_t full = {{&sized_type}, 3};
    EXPECT_EQ(hv_obj_len(&full), hv_obj_new_small_int(3));
    // The "maybe" form reports a missing length with HV_OBJ_NULL; hv_obj_len turns the same case
    // into a TypeError.
    EXPECT_EQ(hv_obj_len_maybe(hv_const_none), HV_OBJ_NULL);
    Raised r = catch_raise([] { hv_obj_len(hv_const_true); });
    EXPECT_EQ(r.type, &hv_type_TypeError);
    EXPECT_EQ(r.message, "object of type 'bool' has no len()");
    // The length comes from the object's length field, 9, without any help from a test operator.
    hv_obj_str_t bytes = {{&hv_type_bytes}, 0, 9, (const uint8_t *)"123456789"};
    EXPECT_EQ(hv_obj_len(&bytes), hv_obj_new_small_int(9));
}

// ---- Conversions ----

TEST_F(Generic, IntegerConversion) {
    // Starts at -1 so that the 0 written for False can be told from a variable left untouched.
    hv_int_t v = -1;
    EXPECT_TRUE(hv_obj_get_int_maybe(hv_const_false, &v));
    EXPECT_EQ(v, 0);
    EXPECT_TRUE(hv_obj_get_int_maybe(hv_const_true, &v));
    EXPECT_EQ(v, 1);
    EXPECT_TRUE(hv_obj_get_int_maybe(hv_obj_new_small_int(-42), &v));
    EXPECT_EQ(v, -42);
    test_obj_t t = {{&truthy_type}, 4};
    EXPECT_TRUE(hv_obj_get_int_maybe(&t, &v));  // INT_MAYBE answers 40
    EXPECT_EQ(v, 40);
    // Failure is reported by the return value alone; the raising form below covers the same input.
    EXPECT_FALSE(hv_obj_get_int_maybe(hv_const_none, &v));
    Raised r = catch_raise([] { hv_obj_get_int(hv_const_none); });
    EXPECT_EQ(r.type, &hv_type_TypeError);
    EXPECT_EQ(r.message, "can't convert NoneType to int");
    // For a value in range the truncating form gives the same number as the plain one.
    EXPECT_EQ(hv_obj_get_int_truncated(hv_obj_new_small_int(9)), 9);
}

TEST_F(Generic, FloatAndComplexConversion) {
    float f = 0;
    EXPECT_TRUE(hv_obj_get_float_maybe(hv_obj_new_small_int(3), &f));
    EXPECT_EQ(f, 3.0f);
    EXPECT_TRUE(hv_obj_get_float_maybe(hv_obj_new_float(2.5f), &f));
    EXPECT_EQ(f, 2.5f);
    EXPECT_TRUE(hv_obj_get_float_maybe(hv_const_true, &f));
    EXPECT_EQ(f, 1.0f);
    // Half of 3 is 1.5, an answer only the FLOAT_MAYBE request can give; the integer request would
    // have led to 30.
    test_obj_t t = {{&truthy_type}, 3};
    EXPECT_TRUE(hv_obj_get_float_maybe(&t, &f));
    EXPECT_EQ(f, 1.5f);
    EXPECT_FALSE(hv_obj_get_float_maybe(hv_const_none, &f));
    // The imaginary part starts at 1 to show that a real number really writes 0 there.
    float re = 0, im = 1;
    EXPECT_TRUE(hv_obj_get_complex_maybe(hv_obj_new_small_int(2), &re, &im));
    EXPECT_EQ(re, 2.0f);
    EXPECT_EQ(im, 0.0f);
    Raised r = catch_raise([] { hv_obj_get_float(hv_const_none); });
    EXPECT_EQ(r.message, "can't convert NoneType to float");
    r = catch_raise([] {
        float a, b;
        hv_obj_get_complex(hv_const_none, &a, &b);
    });
    EXPECT_EQ(r.type, &hv_type_TypeError);
    EXPECT_EQ(r.message, "can't convert NoneType to complex");
}

// ---- Sequences, indices, subscription ----

TEST_F(Generic, IndexNormalisation) {
    // Negative indices count from the end: -1 + 3 = 2. The last argument chooses between raising
    // on a bad index and clamping it.
    EXPECT_EQ(hv_get_index(&sized_type, 3, hv_obj_new_small_int(-1), false), 2u);
    EXPECT_EQ(hv_get_index(&sized_type, 3, hv_obj_new_small_int(0), false), 0u);
    // True is accepted as the integer 1.
    EXPECT_EQ(hv_get_index(&sized_type, 3, hv_const_true, false), 1u);
    // Clamping allows the length itself as a result, 3 for a sequence of 3, as a slice end needs;
    // such a result must not be used to read an item. Below the start it stops at 0.
    EXPECT_EQ(hv_get_index(&sized_type, 3, hv_obj_new_small_int(7), true), 3u);
    EXPECT_EQ(hv_get_index(&sized_type, 3, hv_obj_new_small_int(-7), true), 0u);
    for (hv_int_t bad : {3, -4, 100}) {
        // 3 is the first index past the end, and -4 becomes -1 after the length is added, so both
        // edges are covered as well as a distant value.
        Raised r = catch_raise([bad] { hv_get_index(&sized_type, 3, hv_obj_new_small_int(bad), false); });
        EXPECT_EQ(r.type, &hv_type_IndexError) << bad;
        EXPECT_EQ(r.message, "index out of range");
    }
    // An empty sequence has no valid index, not even 0.
    Raised r = catch_raise([] { hv_get_index(&sized_type, 0, hv_obj_new_small_int(0), false); });
    EXPECT_EQ(r.type, &hv_type_IndexError);
    r = catch_raise([] { hv_get_index(&sized_type, 3, hv_const_none, false); });
    EXPECT_EQ(r.type, &hv_type_TypeError);
    // The type passed in supplies the name at the start of the message; the index supplies the one
    // at the end.
    EXPECT_EQ(r.message, "list indices must be integers, not NoneType");
}

TEST_F(Generic, SubscriptionErrorsNameTheOperation) {
    test_obj_t o = {{&sized_type}, 3};
    // A load of index 1 gives 100 + 1.
    EXPECT_EQ(hv_obj_subscr(&o, hv_obj_new_small_int(1), HV_OBJ_SENTINEL), hv_obj_new_small_int(101));
    // The operator answers HV_OBJ_NULL for deletion and assignment alike, so the wording of the
    // error has to come from the third argument.
    Raised r = catch_raise([&o] { hv_obj_subscr(&o, hv_obj_new_small_int(1), HV_OBJ_NULL); });
    EXPECT_EQ(r.message, "'list' object doesn't support item deletion");
    r = catch_raise([&o] { hv_obj_subscr(&o, hv_obj_new_small_int(1), hv_const_none); });
    EXPECT_EQ(r.message, "'list' object doesn't support item assignment");
    // None has no subscription slot at all, which gives a different message from a type that
    // refuses one operation.
    r = catch_raise([] { hv_obj_subscr(hv_const_none, hv_obj_new_small_int(1), HV_OBJ_SENTINEL); });
    EXPECT_EQ(r.type, &hv_type_TypeError);
    EXPECT_EQ(r.message, "'NoneType' object isn't subscriptable");
}

TEST_F(Generic, GenericSubscriptIteratorAsksTheLengthAtEveryStep) {
    test_obj_t o = {{&sized_type}, 3};
    // The iterator is built inside this caller-owned buffer, as the address check confirms, so the
    // buffer must outlive every use of it.
    hv_obj_iter_buf_t buf;
    hv_obj_t it = hv_obj_generic_subscript_getiter(&o, &buf);
    EXPECT_EQ((void *)it, (void *)&buf);
    // The generic iterator carries its own step function in the object, so it is read from there.
    hv_iternext_fun_t next = ((hv_obj_polymorph_iter_t *)it)->iternext;
    EXPECT_EQ(next(it), hv_obj_new_small_int(100));
    // After item 0 the length drops from 3 to 2. Index 1 is still valid and gives 101, but index 2
    // now ends the iteration; a length remembered from the start would have produced 102.
    o.value = 2;  // the sequence shrinks
    EXPECT_EQ(next(it), hv_obj_new_small_int(101));
    EXPECT_EQ(next(it), HV_OBJ_STOP_ITERATION);
}

TEST_F(Generic, ArraysOfListsAndTheirErrors) {
    hv_obj_t items[3] = {hv_obj_new_small_int(1), hv_obj_new_small_int(2), hv_obj_new_small_int(3)};
    hv_obj_list_t list = {{&hv_type_list}, 3, 3, items};
    size_t len = 0;
    hv_obj_t *got = nullptr;
    hv_obj_get_array(&list, &len, &got);
    EXPECT_EQ(len, 3u);
    // The same address, not a copy: the caller sees the list's own storage, so the pointer is good
    // only while the list keeps that storage.
    EXPECT_EQ(got, items);
    // The fixed-length form checks the length before the caller indexes the items; the message
    // gives the requested length first and the actual one second.
    Raised r = catch_raise([&list] {
        hv_obj_t *i;
        hv_obj_get_array_fixed_n(&list, 2, &i);
    });
    EXPECT_EQ(r.type, &hv_type_ValueError);
    EXPECT_EQ(r.message, "requested length 2 but object has length 3");
    r = catch_raise([] {
        size_t l;
        hv_obj_t *i;
        hv_obj_get_array(hv_const_none, &l, &i);
    });
    EXPECT_EQ(r.message, "object 'NoneType' isn't a tuple or list");
}

// ---- Buffers, callability, subclasses ----

hv_int_t read_only_buffer(hv_obj_t, hv_buffer_info_t *info, hv_uint_t flags) {
    // Nonzero means the request is refused and info is left alone; 0 means it was filled in.
    if (flags & HV_BUFFER_WRITE) {
        return 1;
    }
    // The cast removes const from a string literal, which must never be written to; write requests
    // have already been turned away above.
    info->buf = (void *)"abc";
    info->len = 3;
    info->typecode = 'B';
    return 0;
}
HV_DEFINE_CONST_OBJ_TYPE(buffer_type, HV_QSTR_bytes, 0, buffer, read_only_buffer);

TEST_F(Generic, BufferAccess) {
    test_obj_t o = {{&buffer_type}, 0};
    hv_buffer_info_t info;
    EXPECT_TRUE(hv_get_buffer(&o, &info, HV_BUFFER_READ));
    EXPECT_EQ(info.len, 3u);
    // The same refusal has two outcomes: plain false here, and a TypeError when the
    // RAISE_IF_UNSUPPORTED flag is added.
    EXPECT_FALSE(hv_get_buffer(&o, &info, HV_BUFFER_WRITE));
    Raised r = catch_raise([&o, &info] { hv_get_buffer(&o, &info, HV_BUFFER_WRITE | HV_BUFFER_RAISE_IF_UNSUPPORTED); });
    EXPECT_EQ(r.type, &hv_type_TypeError);
    EXPECT_EQ(r.message, "object with buffer protocol required");
}

TEST_F(Generic, IdentityOfWordsAndPointers) {
    // A word that is not a pointer is its own identity: the small integer 5 is the word 11.
    EXPECT_EQ(hv_obj_id(hv_obj_new_small_int(5)), hv_obj_new_small_int(11));
    // None is the word 14, so its identity is the integer 14.
    EXPECT_EQ(hv_obj_id(hv_const_none), hv_obj_new_small_int(14));
    test_obj_t o = {{&no_slot_type}, 0};
    // Read with the truncating form because an address may lie outside the small-integer range,
    // and only its bits matter for the comparison.
    hv_int_t id = hv_obj_get_int_truncated(hv_obj_id(&o));
    EXPECT_EQ((uintptr_t)id, (uintptr_t)&o);
    EXPECT_EQ(hv_identity(&o), (hv_obj_t)&o);
}

TEST_F(Generic, SubclassWalkFollowsParents) {
    // The first argument is the candidate subclass and the second the type looked for among its
    // parents.
    auto sub = [](const hv_obj_type_t &a, const hv_obj_type_t &b) {
        return hv_obj_is_subclass_fast(HV_OBJ_FROM_PTR(&a), HV_OBJ_FROM_PTR(&b));
    };
    EXPECT_TRUE(sub(hv_type_IndexError, hv_type_LookupError));
    EXPECT_TRUE(sub(hv_type_IndexError, hv_type_Exception));
    // Three steps up: LookupError, Exception, BaseException. The answer must not depend on how far
    // away the parent is.
    EXPECT_TRUE(sub(hv_type_IndexError, hv_type_BaseException));
    EXPECT_TRUE(sub(hv_type_BrokenPipeError, hv_type_OSError));
    EXPECT_FALSE(sub(hv_type_IndexError, hv_type_ValueError));
    // KeyboardInterrupt lies beside Exception, not below it, so a handler for Exception doesn't
    // catch it.
    EXPECT_FALSE(sub(hv_type_KeyboardInterrupt, hv_type_Exception));
    // The relation has a direction: a parent isn't a subclass of its child.
    EXPECT_FALSE(sub(hv_type_Exception, hv_type_IndexError));
}

// ---- None, bool, singletons ----

TEST_F(Generic, PrintingNoneBoolAndSingletons) {
    EXPECT_EQ(printed(hv_const_none, PRINT_REPR), "None");
    // JSON has its own spelling, null, true and false, so the print kind has to reach the type's
    // print function.
    EXPECT_EQ(printed(hv_const_none, PRINT_JSON), "null");
    EXPECT_EQ(printed(hv_const_true, PRINT_STR), "True");
    EXPECT_EQ(printed(hv_const_false, PRINT_REPR), "False");
    EXPECT_EQ(printed(hv_const_true, PRINT_JSON), "true");
    EXPECT_EQ(printed(hv_const_false, PRINT_JSON), "false");
    EXPECT_EQ(printed(hv_const_ellipsis, PRINT_REPR), "Ellipsis");
    EXPECT_EQ(printed(hv_const_notimplemented, PRINT_STR), "NotImplemented");
    // The null word is caught before any type lookup, which would otherwise read through a null
    // pointer.
    EXPECT_EQ(printed(HV_OBJ_NULL, PRINT_REPR), "(nil)");
    test_obj_t plain = {{&no_slot_type}, 0};
    // A type without a print slot falls back to its name in angle brackets.
    EXPECT_EQ(printed(&plain, PRINT_REPR), "<object>");
    // The fallback text isn't valid JSON, so this kind raises an error instead of writing it.
    Raised r = catch_raise([&plain] { printed(&plain, PRINT_JSON); });
    EXPECT_EQ(r.type, &hv_type_TypeError);
    EXPECT_EQ(r.message, "can't convert object to json");
}

TEST_F(Generic, PrintingStopsWhileAnExceptionIsPending) {
    // Any value other than HV_OBJ_NULL counts as pending; None is enough here and needs no real
    // exception.
    HV_STATE_THREAD(hv_pending_exception) = hv_const_none;
    EXPECT_EQ(printed(hv_const_true, PRINT_STR), "");
    // Restored by hand, since output would stay suppressed for as long as the slot is filled.
    HV_STATE_THREAD(hv_pending_exception) = HV_OBJ_NULL;
}

TEST_F(Generic, BoolConstructor) {
    // Calls the constructor through the type record, the way a call to the type would reach it.
    auto make = [](size_t n_args, size_t n_kw, const hv_obj_t *args) {
        return HV_OBJ_TYPE_GET_SLOT(&hv_type_bool, make_new)(&hv_type_bool, n_args, n_kw, args);
    };
    hv_obj_t five = hv_obj_new_small_int(5), zero = hv_obj_new_small_int(0);
    EXPECT_EQ(make(0, 0, nullptr), hv_const_false);
    // The argument is reduced to its truth: 5 gives True and 0 gives False, and no argument at all
    // gives False.
    EXPECT_EQ(make(1, 0, &five), hv_const_true);
    EXPECT_EQ(make(1, 0, &zero), hv_const_false);
    hv_obj_t two[2] = {five, zero};
    Raised r = catch_raise([&] { make(2, 0, two); });
    EXPECT_EQ(r.type, &hv_type_TypeError);
    EXPECT_EQ(r.message, "function expected at most 1 arguments, got 2");
    // One keyword and no positional arguments, so it is the keyword check that has to refuse the
    // call.
    r = catch_raise([&] { make(0, 1, two); });
    EXPECT_EQ(r.message, "function doesn't take keyword arguments");
}

// The operators see False as 0 and True as 1 and answer with integers: True + 1 is 2, and
// inverting False gives -1, not True.
TEST_F(Generic, BoolOperatorsWorkOnZeroAndOne) {
    auto unary = HV_OBJ_TYPE_GET_SLOT(&hv_type_bool, unary_op);
    auto binary = HV_OBJ_TYPE_GET_SLOT(&hv_type_bool, binary_op);
    EXPECT_EQ(binary(HV_BINARY_OP_ADD, hv_const_true, hv_obj_new_small_int(1)), hv_obj_new_small_int(2));
    EXPECT_EQ(binary(HV_BINARY_OP_MULTIPLY, hv_const_false, hv_obj_new_small_int(9)), hv_obj_new_small_int(0));
    EXPECT_EQ(unary(HV_UNARY_OP_NEGATIVE, hv_const_true), hv_obj_new_small_int(-1));
    EXPECT_EQ(unary(HV_UNARY_OP_INVERT, hv_const_false), hv_obj_new_small_int(-1));
    // A request that bool doesn't support gives HV_OBJ_NULL and raises nothing; raising is left to
    // the caller.
    EXPECT_EQ(unary(HV_UNARY_OP_LEN, hv_const_true), HV_OBJ_NULL);
    // The two words differ (62 and 3), so equality can't come from identity and needs the bool
    // type's own answer.
    EXPECT_TRUE(hv_obj_equal(hv_const_true, hv_obj_new_small_int(1)));  // asked across types
    EXPECT_FALSE(hv_obj_equal(hv_const_false, hv_obj_new_small_int(1)));
}

}  // namespace
