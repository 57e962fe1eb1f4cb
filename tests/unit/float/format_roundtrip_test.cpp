// The float formatter: repr text reads back to the stored float for a large sample of bit patterns, uses
// the fewest digits from 6 up to 9 that read back, and gives the documented text for the usual formats.
#include <gtest/gtest.h>

#include <math.h>
#include <stdio.h>
#include <string.h>

#include <string>

#include "py/formatfloat.h"
#include "py/hvprint.h"
#include "py/obj.h"
#include "py/parsenum.h"
#include "tests/unit/heap/heap_fixture.h"

namespace {

float from_bits(uint32_t b) {
    float f;
    memcpy(&f, &b, sizeof f);
    return f;
}

// What a float word keeps of f.
float stored(float f) { return hv_obj_float_get(hv_obj_new_float(f)); }

uint32_t word_of_text(const char *text) {
    float back = 0;
    const char *start = text;
    bool neg = *start == '-';
    if (neg) {
        ++start;
    }
    const char *end = hv_parse_float_internal(start, strlen(start), &back);
    EXPECT_EQ(end, start + strlen(start)) << text;
    return hv_obj_word(hv_obj_new_float(neg ? -back : back));
}

// Significant digits of a repr text ("1.25e-07" has 3, "1000000000000000" has 1).
int significant_digits(const char *text) {
    std::string d;
    for (const char *p = text; *p && *p != 'e'; ++p) {
        if (*p >= '0' && *p <= '9') {
            d += *p;
        }
    }
    size_t first = d.find_first_not_of('0');
    if (first == std::string::npos) {
        return 1;
    }
    size_t last = d.find_last_not_of('0');
    return (int)(last - first + 1);
}

std::string repr(float f) {
    char buf[33];
    int n = hv_format_float(f, buf, sizeof buf, 'g', HV_FLOAT_REPR_PREC, 0);
    EXPECT_EQ((size_t)n, strlen(buf));
    return buf;
}

std::string fmt(float f, char c, int prec, char sign = 0, size_t size = 33) {
    char buf[64];
    hv_format_float(f, buf, size, c, prec, sign);
    return buf;
}

TEST(FloatFormat, ReprReadsBackWithTheFewestDigitsOfAMillionPatterns) {
    // A fixed-seed walk over the 32-bit patterns: every exponent, subnormals and both signs.
    uint32_t x = 0x12345678;
    size_t checked = 0, shorter_found = 0;
    for (size_t i = 0; i < 1000000; ++i) {
        x = x * 1664525u + 1013904223u;
        uint32_t bits = x;
        if (((bits >> 23) & 0xFF) == 0xFF) {
            continue;  // infinities and NaNs have their own words
        }
        float f = stored(from_bits(bits));
        std::string text = repr(f);
        ASSERT_EQ(word_of_text(text.c_str()), hv_obj_word(hv_obj_new_float(f)))
            << "0x" << std::hex << bits << " -> " << text;
        int m = significant_digits(text.c_str());
        ASSERT_LE(m, 9) << text;
        // The digit rule: more than 6 digits only when the nearest text one digit shorter does not read back.
        if (m > 6) {
            char shorter[40];
            snprintf(shorter, sizeof shorter, "%.*e", m - 2, (double)f);
            if (word_of_text(shorter) == hv_obj_word(hv_obj_new_float(f))) {
                ++shorter_found;
                ADD_FAILURE() << text << " has " << m << " digits but " << shorter << " reads back";
                if (shorter_found > 10) {
                    return;
                }
            }
        }
        ++checked;
    }
    EXPECT_GT(checked, 0u);
}

TEST(FloatFormat, ReprOfTheUsualValues) {
    struct Case {
        float f;
        const char *text;
    } cases[] = {
        {1.0f, "1"},
        {0.1f, "0.1"},
        {1e15f, "1000000000000000"},
        {1e16f, "1e+16"},
        {0.0001f, "0.0001"},
        {1e-05f, "1e-05"},
        {-0.0f, "-0"},
        {0.0f, "0"},
        {1.5f, "1.5"},
        {-2.5e-10f, "-2.5e-10"},
        {123456.0f, "123456"},
        {3.14159274f, "3.141592"},
        {1e38f, "1e+38"},
        {(float)INFINITY, "inf"},
        {-(float)INFINITY, "-inf"},
        {(float)NAN, "nan"},
        {-(float)NAN,
            "nan"},  // Texts read back to the stored word, whose two lowest mantissa bits are gone: the first 7-digit text
        // that does is 16777220 (16777216 + 4 differs only in those bits).
        {16777216.0f, "16777220"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(repr(stored(c.f)), c.text) << c.text;
    }
}

TEST(FloatFormat, FixedExponentAndGeneralStyles) {
    EXPECT_EQ(fmt(0.0f, 'e', -1), "0.000000e+00");
    EXPECT_EQ(fmt(100000.0f, 'g', -1), "100000");
    EXPECT_EQ(fmt(1e6f, 'g', -1), "1e+06");
    EXPECT_EQ(fmt(1e6f, 'G', -1), "1E+06");
    EXPECT_EQ(fmt(1e30f, 'f', 2), "1e+30");  // does not fit 33 bytes as fixed point
    EXPECT_EQ(fmt(1.5f, 'f', 2), "1.50");
    EXPECT_EQ(fmt(0.05f, 'f', 3), "0.050");
    EXPECT_EQ(fmt(0.0012f, 'f', 3), "0.001");
    EXPECT_EQ(fmt(2.5f, 'f', 0), "3");  // a tie keeps the rounded-up candidate
    EXPECT_EQ(fmt(1234.5f, 'e', 2), "1.23e+03");
    EXPECT_EQ(fmt(1e-45f, 'e', 0), "1e-45");
    EXPECT_EQ(fmt(1.0f, 'e', 12), "1.000000000000e+00");
    EXPECT_EQ(fmt(1.0f, 'f', 10), "1.0000000000");
    EXPECT_EQ(fmt(1.5f, 'g', -1, '+'), "+1.5");
    EXPECT_EQ(fmt(1.5f, 'g', -1, ' '), " 1.5");
    EXPECT_EQ(fmt(-1.5f, 'g', -1, '+'), "-1.5");
    EXPECT_EQ(fmt((float)NAN, 'g', -1, '+'), "nan");
    EXPECT_EQ(fmt((float)INFINITY, 'F', -1), "INF");
    EXPECT_EQ(fmt(12345678.0f, 'f', 1), "12345678.0");
    // The smallest buffer still holds every style.
    EXPECT_EQ(fmt(-1.17549435e-38f, 'e', -1, 0, 19), "-1.175494e-38");
    EXPECT_EQ(fmt(3.4e38f, 'f', 6, 0, 19), "3.4e+38");
}

class FloatPrint : public HeapTest {};

TEST_F(FloatPrint, PrintedFloatsAlwaysShowTheyAreFloats) {
    struct Case {
        float f;
        const char *text;
    } cases[] = {{1.0f, "1.0"}, {1e15f, "1000000000000000.0"}, {-0.0f, "-0.0"}, {1e16f, "1e+16"},
        {(float)INFINITY, "inf"}, {(float)NAN, "nan"}, {0.1f, "0.1"}};
    for (const Case &c : cases) {
        vstr_t v;
        hv_print_t p;
        vstr_init_print(&v, 16, &p);
        HV_OBJ_TYPE_GET_SLOT(&hv_type_float, print)(&p, hv_obj_new_float(c.f), PRINT_REPR);
        EXPECT_EQ(std::string(v.buf, v.len), c.text);
        vstr_clear(&v);
    }
}

TEST(FloatFormat, DecimalScalingIsExactForSmallPowers) {
    EXPECT_EQ(hv_decimal_exp(1.0f, 0), 1.0f);
    EXPECT_EQ(hv_decimal_exp(3.0f, 5), 300000.0f);
    EXPECT_EQ(hv_decimal_exp(1.0f, -1), 0.1f);
    EXPECT_EQ(hv_decimal_exp(15.0f, -10), 1.5e-9f);
    EXPECT_EQ(hv_decimal_exp(1.0f, 39), (float)INFINITY);
    EXPECT_EQ(hv_decimal_exp(-1.0f, 400), -(float)INFINITY);
    EXPECT_EQ(hv_decimal_exp(1.0f, -60), 0.0f);
    EXPECT_EQ(hv_decimal_exp(0.0f, 10), 0.0f);
}

}  // namespace
