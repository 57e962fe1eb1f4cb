// Number text (float, complex and integer literals and constructor strings) and the float and complex
// operators, with their errors.
#include <gtest/gtest.h>

#include <math.h>
#include <string.h>

#include <string>

#include "py/hvprint.h"
#include "py/lexer.h"
#include "py/objfloat.h"
#include "py/objint.h"
#include "py/parsenum.h"
#include "py/runtime.h"
#include "tests/unit/object/core_test_support.h"

namespace {

class NumberText : public CoreTest {};
class FloatOps : public CoreTest {};

// The null last argument means there is no lexer, so bad text raises ValueError; with a lexer the
// same errors become SyntaxError, as tested further down.
hv_obj_t parse_dec(const char *s, bool allow_imag = false, bool force_complex = false) {
    return hv_parse_num_decimal(s, strlen(s), allow_imag, force_complex, nullptr);
}

hv_obj_t parse_int(const char *s, int base) { return hv_parse_num_integer(s, strlen(s), base, nullptr); }

// Renders an object through its own type's print slot, so tests can compare values that have no
// simple C equivalent, such as complex numbers and big integers.
std::string printed(hv_obj_t o) {
    vstr_t v;
    hv_print_t p;
    vstr_init_print(&v, 16, &p);
    const hv_obj_type_t *t = hv_obj_get_type(o);
    HV_OBJ_TYPE_GET_SLOT(t, print)(&p, o, PRINT_REPR);
    // Copied out by length before vstr_clear releases the buffer.
    std::string s(v.buf, v.len);
    vstr_clear(&v);
    return s;
}

hv_obj_t F(float f) { return hv_obj_new_float(f); }

float val(hv_obj_t o) {
    EXPECT_TRUE(hv_obj_is_float(o));
    return hv_obj_float_get(o);
}

// The left operand is a plain C float and the right one any object. A result of HV_OBJ_NULL means
// the operator doesn't support the operands; it is not an exception.
hv_obj_t fop(hv_binary_op_t op, float a, hv_obj_t b) { return hv_obj_float_binary_op(op, a, b); }

TEST_F(NumberText, FloatTexts) {
    EXPECT_EQ(val(parse_dec(" -1_000.5 ")), -1000.5f);
    EXPECT_EQ(val(parse_dec("Infinity")), (float)INFINITY);
    EXPECT_EQ(val(parse_dec("-inf")), -(float)INFINITY);
    EXPECT_TRUE(isnan(val(parse_dec("nAn"))));
    EXPECT_EQ(val(parse_dec("1e5")), 100000.0f);
    EXPECT_EQ(val(parse_dec(".5")), 0.5f);
    EXPECT_EQ(val(parse_dec("5.")), 5.0f);
    EXPECT_EQ(val(parse_dec("1E-3")), 0.001f);
    EXPECT_EQ(val(parse_dec("+2.5e+2")), 250.0f);
    // The largest finite 32-bit float is about 3.4e38, so this overflows to infinity; 1e-50 lies
    // below the smallest subnormal, about 1.4e-45, and becomes zero.
    EXPECT_EQ(val(parse_dec("1e39")), (float)INFINITY);
    EXPECT_EQ(val(parse_dec("1e-50")), 0.0f);
    // Digits beyond the 32-bit mantissa are truncated, and many zeros cost nothing.
    EXPECT_FLOAT_EQ(val(parse_dec("123456789012345678901234567890")), 1.2345679e29f);
    EXPECT_EQ(val(parse_dec("0.000000000000000000000000000001")), 1e-30f);
    // The digits alone are 1e20, beyond 32 bits, yet the exponent brings the value back to exactly
    // 1.
    EXPECT_EQ(val(parse_dec("100000000000000000000.0e-20")), 1.0f);

    // Covers an exponent without digits, text without any digit, trailing characters, a doubled
    // sign and a cut-off "inf". "1j" belongs here because parse_dec leaves imaginary numbers
    // disallowed by default.
    for (const char *bad : {"1e", "1e+", "", "  ", "1j", "abc", "1.5x", "1.2.3", "e5", ".", "_", "--1", "in"}) {
        Raised r = catch_raise([&] { parse_dec(bad); });
        EXPECT_EQ(r.type, &hv_type_ValueError) << "'" << bad << "'";
        EXPECT_EQ(r.message, "invalid syntax for number") << "'" << bad << "'";
    }
}

TEST_F(NumberText, ComplexTexts) {
    EXPECT_EQ(printed(parse_dec("1j", true, true)), "1j");
    // A bare j counts as one imaginary unit.
    EXPECT_EQ(printed(parse_dec("j", true, true)), "1j");
    EXPECT_EQ(printed(parse_dec("1+2j", true, true)), "(1+2j)");
    EXPECT_EQ(printed(parse_dec(" -1.5-2.5J ", true, true)), "(-1.5-2.5j)");
    // Forcing complex gives a plain real number a zero imaginary part.
    EXPECT_EQ(printed(parse_dec("3", true, true)), "(3+0j)");
    // A literal like 2.5j from the compiler: imaginary allowed, complex not forced.
    EXPECT_EQ(printed(parse_dec("2.5j", true, false)), "2.5j");
    // Allowing an imaginary part doesn't impose one: without a j the result stays a float.
    EXPECT_TRUE(hv_obj_is_float(parse_dec("2.5", true, false)));
    // At most one real part followed by one imaginary part is accepted: two real parts, the
    // imaginary part first, a third term, a lone sign and digits after the j all fail.
    for (const char *bad : {"1+2", "1j+2", "1+2j+3j", "+", "1+j2"}) {
        Raised r = catch_raise([&] { parse_dec(bad, true, true); });
        EXPECT_EQ(r.type, &hv_type_ValueError) << "'" << bad << "'";
    }
}

TEST_F(NumberText, IntegerTexts) {
    // Small integers can be compared directly as object values; the larger ones further down are
    // compared by their printed text.
    EXPECT_EQ(parse_int("0x1F", 16), hv_obj_new_int(31));
    EXPECT_EQ(parse_int("0x1F", 0), hv_obj_new_int(31));
    EXPECT_EQ(parse_int("0o17", 0), hv_obj_new_int(15));
    EXPECT_EQ(parse_int("-0B101", 0), hv_obj_new_int(-5));
    // Repeated zeros are fine in base 0, while "010" in the table below is rejected there.
    EXPECT_EQ(parse_int("00", 0), hv_obj_new_int(0));
    EXPECT_EQ(parse_int(" 1_000 ", 10), hv_obj_new_int(1000));
    // z is digit 35, so the value is 35 * 36 + 35 = 1295.
    EXPECT_EQ(parse_int("zz", 36), hv_obj_new_int(1295));
    // 2^30 - 1, and on the next line -2^30; one step further down, -1073741825 is checked through
    // its text instead.
    EXPECT_EQ(parse_int("1073741823", 10), hv_obj_new_int(1073741823));
    EXPECT_EQ(parse_int("-1073741824", 10), hv_obj_new_int(-1073741824));
    hv_obj_t big = parse_int("1_000_000_000_000", 10);
    ASSERT_TRUE(hv_obj_is_type(big, &hv_type_int));
    EXPECT_EQ(printed(big), "1000000000000");
    EXPECT_EQ(printed(parse_int("-1073741825", 0)), "-1073741825");
    // Twenty hex digits f make 2^80 - 1, far beyond a machine word.
    EXPECT_EQ(printed(parse_int("ffffffffffffffffffff", 16)), "1208925819614629174706175");

    // The message must name the base as the caller passed it, so base 0 is reported as 0. The last
    // row has its bad character after more digits than a machine word can hold.
    struct Bad {
        const char *text;
        int base;
        const char *message;
    } bad[] = {
        {"0x1F", 10, "invalid syntax for integer with base 10"},
        {"010", 0, "invalid syntax for integer with base 0"},
        {"", 10, "invalid syntax for integer with base 10"},
        {"12a", 10, "invalid syntax for integer with base 10"},
        {"0x", 16, "invalid syntax for integer with base 16"},
        {"- 1", 10, "invalid syntax for integer with base 10"},
        {"99999999999999999999x", 10, "invalid syntax for integer with base 10"},
    };
    for (const Bad &b : bad) {
        Raised r = catch_raise([&] { parse_int(b.text, b.base); });
        EXPECT_EQ(r.type, &hv_type_ValueError) << b.text;
        EXPECT_EQ(r.message, b.message) << b.text;
    }
    // Digits and letters give at most 36 symbols, so base 37 is refused although the text itself
    // is fine.
    Raised r = catch_raise([&] { parse_int("1", 37); });
    EXPECT_EQ(r.type, &hv_type_ValueError);
}

// Raised while the compiler reads source: a SyntaxError located at the lexer's current token.
TEST_F(NumberText, ErrorsInSourceAreSyntaxErrorsAtTheTokensLine) {
    // Zeroed apart from the source name and token line, the two values the traceback is checked
    // against.
    hv_lexer_t lex{};
    lex.source_name = HV_QSTR___main__;
    lex.tok_line = 7;
    for (int which = 0; which < 2; ++which) {
        hv_obj_t exc = HV_OBJ_NULL;
        nlr_buf_t nlr;
        // Caught by hand because the test needs the exception object itself to read its traceback.
        // nlr_push returns 0 on the first pass and nonzero once something has been raised.
        if (nlr_push(&nlr) == 0) {
            if (which == 0) {
                hv_parse_num_integer("09", 2, 0, &lex);
            } else {
                hv_parse_num_decimal("1e", 2, true, false, &lex);
            }
            // Reached only if the parser accepted the text; exc then stays HV_OBJ_NULL and the
            // assertion below fails.
            nlr_pop();
        } else {
            exc = (hv_obj_t)nlr.ret_val;
        }
        ASSERT_NE(exc, HV_OBJ_NULL);
        EXPECT_EQ(hv_obj_get_type(exc), &hv_type_SyntaxError);
        EXPECT_EQ(exception_message(exc),
            which == 0 ? "invalid syntax for integer with base 0" : "invalid syntax for number");
        size_t n;
        size_t *tb;
        hv_obj_exception_get_traceback(exc, &n, &tb);
        // One traceback entry takes three values; the source name and the line are checked, the
        // third is not.
        ASSERT_EQ(n, 3u);
        EXPECT_EQ(tb[0], (size_t)HV_QSTR___main__);
        EXPECT_EQ(tb[1], 7u);
    }
}

TEST_F(FloatOps, FloorDivisionModuloAndDivmodSigns) {
    // -7 / 2 is -3.5 and floors to -4, which leaves -7 - (-4 * 2) = 1 for the modulo. A nonzero
    // remainder takes the sign of the divisor, so 7 % -2 is -1.
    EXPECT_EQ(val(fop(HV_BINARY_OP_FLOOR_DIVIDE, -7.0f, hv_obj_new_int(2))), -4.0f);
    EXPECT_EQ(val(fop(HV_BINARY_OP_MODULO, -7.0f, hv_obj_new_int(2))), 1.0f);
    EXPECT_EQ(val(fop(HV_BINARY_OP_MODULO, 7.0f, hv_obj_new_int(-2))), -1.0f);
    float z = val(fop(HV_BINARY_OP_MODULO, 0.0f, hv_obj_new_int(-2)));
    // -0.0 compares equal to 0.0, so only signbit can tell them apart.
    EXPECT_TRUE(z == 0 && signbit(z)) << "0.0 % -2 is -0.0";
    hv_obj_t dm = fop(HV_BINARY_OP_DIVMOD, 7.5f, hv_obj_new_int(2));
    ASSERT_TRUE(hv_obj_is_type(dm, &hv_type_tuple));
    EXPECT_EQ(val(((hv_obj_tuple_t *)dm)->items[0]), 3.0f);
    EXPECT_EQ(val(((hv_obj_tuple_t *)dm)->items[1]), 1.5f);
    float x = -1.0f, y = 3.0f;
    // Works in place: x goes in as the dividend and returns as the quotient, y goes in as the
    // divisor and returns as the remainder. Here -1 = -1 * 3 + 2.
    hv_obj_float_divmod(&x, &y);
    EXPECT_EQ(x, -1.0f);
    EXPECT_EQ(y, 2.0f);
    for (hv_binary_op_t op : {HV_BINARY_OP_TRUE_DIVIDE, HV_BINARY_OP_FLOOR_DIVIDE, HV_BINARY_OP_MODULO,
             HV_BINARY_OP_DIVMOD, HV_BINARY_OP_INPLACE_TRUE_DIVIDE}) {
        Raised r = catch_raise([&] { fop(op, 1.0f, F(0.0f)); });
        EXPECT_EQ(r.type, &hv_type_ZeroDivisionError);
        EXPECT_EQ(r.message, "division by zero");
    }
}

TEST_F(FloatOps, PowersComparisonsAndMixedOperands) {
    Raised r = catch_raise([&] { fop(HV_BINARY_OP_POWER, 0.0f, hv_obj_new_int(-1)); });
    EXPECT_EQ(r.type, &hv_type_ZeroDivisionError);
    // Zero to a negative finite power raises, but an exponent of minus infinity gives infinity.
    EXPECT_EQ(val(fop(HV_BINARY_OP_POWER, 0.0f, F(-(float)INFINITY))), (float)INFINITY);
    EXPECT_EQ(val(fop(HV_BINARY_OP_POWER, 2.0f, hv_obj_new_int(10))), 1024.0f);
    // A negative base with a fractional exponent has no real result, so the answer turns complex:
    // the square root of -8 is about 2.828427j. The real part is compared with a tolerance because
    // rounding may leave a tiny residue.
    hv_obj_t c = fop(HV_BINARY_OP_POWER, -8.0f, F(0.5f));
    ASSERT_TRUE(hv_obj_is_type(c, &hv_type_complex));
    float re, im;
    hv_obj_complex_get(c, &re, &im);
    EXPECT_NEAR(re, 0.0f, 1e-5f);
    EXPECT_NEAR(im, 2.828427f, 1e-5f);
    EXPECT_EQ(fop(HV_BINARY_OP_EQUAL, NAN, F(NAN)), hv_const_false);
    // True takes part as the number 1, so 1.0 is not less than it but is less than or equal to it.
    EXPECT_EQ(fop(HV_BINARY_OP_LESS, 1.0f, hv_const_true), hv_const_false);
    EXPECT_EQ(fop(HV_BINARY_OP_LESS_EQUAL, 1.0f, hv_const_true), hv_const_true);
    EXPECT_EQ(fop(HV_BINARY_OP_ADD, 1.0f, hv_const_none), HV_OBJ_NULL);
    EXPECT_EQ(fop(HV_BINARY_OP_AND, 1.0f, F(1.0f)), HV_OBJ_NULL);
    // With a big integer on either side.
    hv_obj_t p40 = hv_obj_int_binary_op(HV_BINARY_OP_LSHIFT, hv_obj_new_int(1), hv_obj_new_int(40));
    // Half of 2^40 is 2^39, which a float holds exactly.
    EXPECT_EQ(val(fop(HV_BINARY_OP_MULTIPLY, 0.5f, p40)), 549755813888.0f);
    // A float has 24 significant bits, so 2^40 - 0.5 rounds back to 2^40.
    EXPECT_EQ(val(hv_obj_int_binary_op(HV_BINARY_OP_SUBTRACT, p40, F(0.5f))), 1099511627776.0f);
    EXPECT_EQ(val(hv_obj_int_binary_op(HV_BINARY_OP_POWER, p40, hv_obj_new_int(-1))), 9.094947e-13f);
}

TEST_F(FloatOps, UnaryOperatorsAndHash) {
    auto un = [](hv_unary_op_t op, float f) { return HV_OBJ_TYPE_GET_SLOT(&hv_type_float, unary_op)(op, F(f)); };
    // A whole float must hash like the equal integer, or the two would not meet as the same
    // dictionary key. Fractions are cut towards zero: -2.5 gives -2, not -3.
    EXPECT_EQ(un(HV_UNARY_OP_HASH, 3.0f), hv_obj_new_int(3));
    EXPECT_EQ(un(HV_UNARY_OP_HASH, 2.5f), hv_obj_new_int(2));
    EXPECT_EQ(un(HV_UNARY_OP_HASH, -2.5f), hv_obj_new_int(-2));
    // Beyond a machine word the same low bits as the integer of the value.
    hv_obj_t p40 = hv_obj_int_binary_op(HV_BINARY_OP_LSHIFT, hv_obj_new_int(3), hv_obj_new_int(40));
    EXPECT_EQ(un(HV_UNARY_OP_HASH, 3298534883328.0f), hv_obj_int_unary_op(HV_UNARY_OP_HASH, p40));
    EXPECT_EQ(un(HV_UNARY_OP_BOOL, -0.0f), hv_const_false);
    // NaN is not equal to zero, so it counts as true.
    EXPECT_EQ(un(HV_UNARY_OP_BOOL, NAN), hv_const_true);
    EXPECT_TRUE(signbit(val(un(HV_UNARY_OP_NEGATIVE, 0.0f))));
    EXPECT_EQ(val(un(HV_UNARY_OP_ABS, -(float)INFINITY)), (float)INFINITY);
    EXPECT_EQ(un(HV_UNARY_OP_INVERT, 1.0f), HV_OBJ_NULL);
}

TEST_F(FloatOps, ComplexArithmeticAndErrors) {
    // The left operand comes as its real and imaginary parts, the right one as an object.
    auto cop = [](hv_binary_op_t op, float a, float b, hv_obj_t rhs) {
        return hv_obj_complex_binary_op(op, a, b, rhs);
    };
    hv_obj_t i = hv_obj_new_complex(0, 1);
    EXPECT_EQ(printed(cop(HV_BINARY_OP_MULTIPLY, 0, 1, i)), "(-1+0j)");
    EXPECT_EQ(printed(cop(HV_BINARY_OP_ADD, 1, 2, hv_obj_new_int(3))), "(4+2j)");
    EXPECT_EQ(printed(cop(HV_BINARY_OP_TRUE_DIVIDE, 1, 1, hv_obj_new_complex(0, 2))), "(0.5-0.5j)");
    EXPECT_EQ(printed(cop(HV_BINARY_OP_TRUE_DIVIDE, 2, 4, F(2))), "(1+2j)");
    // Multiplying by the conjugate gives (3+4j)(1-2j) = 11-2j, and dividing by 1*1 + 2*2 = 5 gives
    // 2.2-0.4j.
    EXPECT_EQ(printed(cop(HV_BINARY_OP_TRUE_DIVIDE, 3, 4, hv_obj_new_complex(1, 2))), "(2.2-0.4j)");
    // Zero to the power 0 is 1 and to a positive power 0; a negative exponent raises, as checked
    // below.
    EXPECT_EQ(printed(cop(HV_BINARY_OP_POWER, 0, 0, hv_obj_new_int(0))), "(1+0j)");
    EXPECT_EQ(printed(cop(HV_BINARY_OP_POWER, 0, 0, hv_obj_new_int(2))), "0j");
    EXPECT_EQ(cop(HV_BINARY_OP_EQUAL, 1, 0, F(1)), hv_const_true);
    // Complex numbers can be tested for equality but have no order, so the comparison is reported
    // as unsupported.
    EXPECT_EQ(cop(HV_BINARY_OP_LESS, 1, 0, F(1)), HV_OBJ_NULL);
    EXPECT_EQ(printed(hv_obj_new_complex(1, NAN)), "(1+nanj)");
    // A negative zero real part is left out of the text just like a positive one.
    EXPECT_EQ(printed(hv_obj_new_complex(-0.0f, -2)), "-2j");

    Raised r = catch_raise([&] { cop(HV_BINARY_OP_TRUE_DIVIDE, 1, 1, hv_obj_new_complex(0, 0)); });
    EXPECT_EQ(r.type, &hv_type_ZeroDivisionError);
    EXPECT_EQ(r.message, "complex divide by zero");
    r = catch_raise([&] { cop(HV_BINARY_OP_POWER, 0, 0, hv_obj_new_int(-1)); });
    EXPECT_EQ(r.type, &hv_type_ZeroDivisionError);
    EXPECT_EQ(r.message, "0.0 to a complex power");
    // Unlike an ordering comparison, floor division raises by itself instead of returning
    // HV_OBJ_NULL.
    r = catch_raise([&] { cop(HV_BINARY_OP_FLOOR_DIVIDE, 1, 1, i); });
    EXPECT_EQ(r.type, &hv_type_TypeError);
    EXPECT_EQ(r.message, "can't truncate-divide a complex number");

    // HV_OBJ_NULL in the first slot asks the attr handler to load, and the value comes back in
    // that slot.
    hv_obj_t dest[2] = {HV_OBJ_NULL, HV_OBJ_NULL};
    HV_OBJ_TYPE_GET_SLOT(&hv_type_complex, attr)(hv_obj_new_complex(1.5f, -2), HV_QSTR_imag, dest);
    EXPECT_EQ(val(dest[0]), -2.0f);
    // HV_OBJ_SENTINEL in the first slot asks for a store of the second; finding it unchanged
    // afterwards shows the handler did not accept the store.
    hv_obj_t store[2] = {HV_OBJ_SENTINEL, F(1)};
    HV_OBJ_TYPE_GET_SLOT(&hv_type_complex, attr)(i, HV_QSTR_real, store);
    EXPECT_EQ(store[0], HV_OBJ_SENTINEL) << "complex parts cannot be stored";
}

}  // namespace
