// String buffers, padding, the printf directives and the console's newline conversion.
#include <gtest/gtest.h>

#include <string.h>

#include <string>
#include <vector>

#include "py/hvprint.h"
#include "py/runtime.h"
#include "tests/unit/object/core_test_support.h"

namespace {

using Vstr = CoreTest;
using Printf = CoreTest;

// Arguments are deduced by value, so a string literal arrives as a const char * and a null pointer
// needs its cast at the call, where a bare nullptr would deduce a type of its own.
template <typename... A>
std::string printed(const char *fmt, A... args) {
    return printed_by([&](const hv_print_t *p) { return hv_printf(p, fmt, args...); });
}

// The length comes from strlen, so the text must not hold a zero byte. Note the order: fill comes
// before width here, as in hv_print_strn.
std::string padded(const char *s, unsigned flags, char fill, int width) {
    return printed_by([&](const hv_print_t *p) { return hv_print_strn(p, s, strlen(s), flags, fill, width); });
}

// ---- vstr ----

TEST_F(Vstr, GrowthLeaves17To24BytesOfHeadroom) {
    vstr_t v;
    // A request for zero bytes still allocates one.
    vstr_init(&v, 0);
    EXPECT_EQ(v.alloc, 1u);
    // Both growth results in this test fit the size needed, rounded down to a multiple of 8, plus
    // 24: 100 gives 96 + 24 = 120, and 17 gives 16 + 24 = 40.
    vstr_add_strn(&v, std::string(100, 'a').data(), 100);
    EXPECT_EQ(v.alloc, 120u);
    vstr_clear(&v);
    vstr_init(&v, 16);
    // Sixteen bytes fill the buffer exactly and must not make it grow, since no room is kept for a
    // terminator. The next byte is what triggers growth.
    vstr_add_strn(&v, "0123456789abcdef", 16);
    EXPECT_EQ(v.alloc, 16u);
    vstr_add_byte(&v, 'x');
    EXPECT_EQ(v.alloc, 40u);
    EXPECT_EQ(std::string(v.buf, v.len), "0123456789abcdefx");
    vstr_clear(&v);
    EXPECT_EQ(v.buf, nullptr);
}

TEST_F(Vstr, NullTerminationOfAFullBufferAddsExactlyOneByte) {
    vstr_t v;
    vstr_init(&v, 4);
    vstr_add_strn(&v, "abcd", 4);
    // The buffer is full at 4 of 4, so the terminator needs a fifth byte. It is not counted in
    // len, and the usual headroom is not added.
    char *s = vstr_null_terminated_str(&v);
    EXPECT_EQ(v.alloc, 5u);
    EXPECT_EQ(v.len, 4u);
    EXPECT_STREQ(s, "abcd");
    vstr_clear(&v);
    // The length is set at once, with one spare byte allocated beyond it: 7 + 1 = 8.
    vstr_init_len(&v, 7);
    EXPECT_EQ(v.len, 7u);
    EXPECT_EQ(v.alloc, 8u);
    vstr_clear(&v);
    Raised r = catch_raise([] {
        vstr_t w;
        // Adding the spare byte to SIZE_MAX would wrap to 0, so this must raise instead of
        // returning a tiny buffer with a huge length.
        vstr_init_len(&w, SIZE_MAX);
    });
    EXPECT_EQ(r.type, &hv_type_MemoryError);
}

TEST_F(Vstr, FixedBufferOverflowRaisesAndKeepsTheContents) {
    char buf[8];
    vstr_t v;
    vstr_init_fixed_buf(&v, sizeof(buf), buf);
    vstr_add_strn(&v, "1234567", 7);
    // The eighth byte still fits; a fixed buffer may be filled completely. The ninth raises before
    // len, alloc or the contents change.
    vstr_add_byte(&v, '8');
    EXPECT_EQ(v.len, 8u);
    Raised r = catch_raise([&v] { vstr_add_byte(&v, '9'); });
    EXPECT_EQ(r.type, &hv_type_RuntimeError);
    EXPECT_EQ(r.n_args, 0u);
    EXPECT_EQ(v.len, 8u);
    EXPECT_EQ(v.alloc, 8u);
    EXPECT_EQ(v.buf, buf);
    EXPECT_EQ(std::string(v.buf, v.len), "12345678");
    // Termination also needs a ninth byte here, so it raises even though no text is added.
    r = catch_raise([&v] { vstr_null_terminated_str(&v); });
    EXPECT_EQ(r.type, &hv_type_RuntimeError);
    r = catch_raise([&v] { vstr_extend(&v, 1); });
    EXPECT_EQ(r.type, &hv_type_RuntimeError);
    vstr_clear(&v);  // never frees a fixed buffer
}

TEST_F(Vstr, EditingOperations) {
    vstr_t v;
    vstr_init(&v, 4);
    vstr_add_str(&v, "hello");
    // The text goes from "hello" to ">hello", then ">hello<", and then gets a zero byte at index
    // 1, because the low byte of 0x1F600 is 0. The expected string is built with an explicit
    // length of 8 since it contains that zero.
    vstr_ins_byte(&v, 0, '>');
    vstr_ins_byte(&v, 100, '<');    // clamped to the end
    vstr_ins_char(&v, 1, 0x1F600);  // only the low byte
    EXPECT_EQ(std::string(v.buf, v.len), std::string(">\x00hello<", 8));
    vstr_cut_out_bytes(&v, 1, 1);
    EXPECT_EQ(std::string(v.buf, v.len), ">hello<");
    // The count is clipped to what is left: cutting 100 bytes from index 3 of ">hello<" keeps
    // ">he". A start beyond the end, as in the next cut, changes nothing.
    vstr_cut_out_bytes(&v, 3, 100);
    EXPECT_EQ(std::string(v.buf, v.len), ">he");
    vstr_cut_out_bytes(&v, 10, 1);
    EXPECT_EQ(v.len, 3u);
    vstr_cut_tail_bytes(&v, 1);
    EXPECT_EQ(std::string(v.buf, v.len), ">h");
    vstr_cut_tail_bytes(&v, 10);
    EXPECT_EQ(v.len, 0u);
    size_t before = v.alloc;
    // The returned pointer is at the old end of the allocation, not at len, which is 0 here. The
    // buffer may have moved, so the check uses v.buf as it is after the call.
    char *p = vstr_extend(&v, 5);
    EXPECT_EQ(p, v.buf + before);
    EXPECT_EQ(v.alloc, before + 5);
    vstr_clear(&v);
}

TEST_F(Vstr, CharactersAreEncodedAsUtf8) {
    vstr_t v;
    vstr_init(&v, 1);
    // The values sit on both sides of each change in encoded length: 0x7F/0x80, 0x7FF/0x800 and
    // 0xFFFF/0x10000. The surrogate 0xD800 is encoded as three plain bytes, ED A0 80, and not
    // rejected.
    for (unsigned c : {0x41u, 0x7Fu, 0x80u, 0x7FFu, 0x800u, 0xD800u, 0xFFFFu, 0x10000u, 0x10FFFFu}) {
        vstr_add_char(&v, c);
    }
    EXPECT_EQ(std::string(v.buf, v.len),
        "A\x7f\xc2\x80\xdf\xbf\xe0\xa0\x80\xed\xa0\x80\xef\xbf\xbf\xf0\x90\x80\x80\xf4\x8f\xbf\xbf");
    vstr_clear(&v);
    vstr_t *h = vstr_new(3);
    // Five characters go into a buffer created with 3, so formatted output must be able to grow
    // it.
    vstr_printf(h, "%d-%s", 12, "ab");
    EXPECT_EQ(std::string(h->buf, h->len), "12-ab");
    vstr_free(h);
    vstr_free(nullptr);
}

// ---- Padding ----

TEST_F(Printf, Padding) {
    // Centring splits the padding with the odd space on the right: 5 - 2 = 3 gives one before and
    // two after.
    EXPECT_EQ(padded("ab", FMT_FLAG_CENTER_ADJUST, ' ', 5), " ab  ");
    EXPECT_EQ(padded("ab", FMT_FLAG_CENTER_ADJUST, ' ', 6), "  ab  ");
    EXPECT_EQ(padded("ab", FMT_FLAG_LEFT_ADJUST, ' ', 5), "ab   ");
    EXPECT_EQ(padded("ab", 0, ' ', 5), "   ab");
    // A fill of 0 means a space, not a zero byte.
    EXPECT_EQ(padded("ab", 0, 0, 3), " ab");
    EXPECT_EQ(padded("abcdef", 0, ' ', 3), "abcdef");
    EXPECT_EQ(padded("", 0, ' ', 40), std::string(40, ' '));
    EXPECT_EQ(padded("7", 0, '0', 20), std::string(19, '0') + "7");
    EXPECT_EQ(padded("ab", 0, '*', 5), "***ab");
    // The separator character travels in the upper bits of the flags word. With it set, zero fill
    // continues the digit groups, by threes for a comma and by fours for an underscore.
    unsigned comma = ',' << FMT_FLAG_SEP_SHIFT, under = '_' << FMT_FLAG_SEP_SHIFT;
    // Eight characters would have to begin with a comma (",001,234"), so one more zero is added
    // and the result is 9 wide.
    EXPECT_EQ(padded("1,234", comma, '0', 8), "0,001,234");
    EXPECT_EQ(padded("1,234", comma, '0', 10), "00,001,234");
    EXPECT_EQ(padded("1,234", comma, '0', 9), "0,001,234");
    EXPECT_EQ(padded("1,234", comma, '0', 15), "000,000,001,234");
    EXPECT_EQ(padded("1_2345", under, '0', 12), "00_0001_2345");
    EXPECT_EQ(padded("1_2345", under, '0', 10), "0_0001_2345");  // width 10 is a multiple of 5: one wider
}

// ---- printf ----

TEST_F(Printf, IntegerDirectives) {
    EXPECT_EQ(printed("%5d|%-5d|%05d", 42, 42, -42), "   42|42   |-0042");
    EXPECT_EQ(printed("%x", -1), "ffffffff");
    EXPECT_EQ(printed("%u", -1), "4294967295");
    EXPECT_EQ(printed("%X|%x", 0xABCDEF, 0), "ABCDEF|0");
    // The magnitude of INT32_MIN, 2147483648, does not fit in an int32_t, so the digits cannot
    // come from a plain signed negation.
    EXPECT_EQ(printed("%d|%d", INT32_MIN, INT32_MAX), "-2147483648|2147483647");
    EXPECT_EQ(printed("%+d|% d|%+d", 5, 5, -5), "+5| 5|-5");
    EXPECT_EQ(printed("%+05d", 5), "+0005");
    EXPECT_EQ(printed("%ld|%lu", 7, 8), "7|8");
    EXPECT_EQ(printed("%p", (void *)0x1234abcd), "0x1234abcd");
    // Only the digits turn to capitals; the prefix stays "0x".
    EXPECT_EQ(printed("%P", (void *)0x1234abcd), "0x1234ABCD");
}

TEST_F(Printf, TextDirectives) {
    EXPECT_EQ(printed("%.3s", "abcdef"), "abc");
    EXPECT_EQ(printed("%s", (const char *)nullptr), "(null)");
    // The precision also limits the "(null)" substitute, so zero leaves nothing.
    EXPECT_EQ(printed("[%.0s]", (const char *)nullptr), "[]");
    EXPECT_EQ(printed("[%.*s]", 2, "abcdef"), "[ab]");
    // A negative precision passed through * counts as zero here, whereas C's printf would treat it
    // as omitted and print the whole string.
    EXPECT_EQ(printed("[%.*s]", -4, "abcdef"), "[]");
    EXPECT_EQ(printed("[%-6s]", "ab"), "[ab    ]");
    EXPECT_EQ(printed("%c%c", 'o', 'k'), "ok");
    EXPECT_EQ(printed("%b %b", 0, 7), "false true");
    EXPECT_EQ(
        printed("%q|%.3q|%8q", (qstr)HV_QSTR_print, (qstr)HV_QSTR_print, (qstr)HV_QSTR_len), "print|pri|     len");
    EXPECT_EQ(printed("100%%"), "100%");
    // A width before a literal percent sign is ignored, and a lone percent sign at the end of the
    // format prints nothing.
    EXPECT_EQ(printed("%5%|"), "%|");
    EXPECT_EQ(printed("end%"), "end");
    EXPECT_EQ(printed("no directives\n"), "no directives\n");  // no newline conversion here
}

TEST_F(Printf, FloatDirectives) {
    EXPECT_EQ(printed("%f|%.2f|%e", 1.5, 3.14159, 1234.5), "1.500000|3.14|1.234500e+03");
    EXPECT_EQ(printed("%g|%G", 0.0001, 1e20), "0.0001|1E+20");
    EXPECT_EQ(printed("[%8.3f]|[%-8.1f]", 2.5, 2.5), "[   2.500]|[2.5     ]");
    // The sign counts towards the width and the zeros go after it: "+0003.14" is 8 characters.
    EXPECT_EQ(printed("%+08.2f", 3.14159), "+0003.14");
    EXPECT_EQ(printed("%08.2f", -3.14159), "-0003.14");
}

// The case of base_char sets the case of both the digits and the prefix letter: 'A' turns 0xff
// into 0XFF.
std::string int_printed(hv_obj_t x, unsigned base, int base_char, unsigned flags, char fill, int width, int prec) {
    return printed_by(
        [&](const hv_print_t *p) { return hv_print_hv_int(p, x, base, base_char, flags, fill, width, prec); });
}

// Expected texts are Python's format() of the same value and format text.
TEST_F(Printf, IntegerObjects) {
    hv_obj_t v255 = hv_obj_new_small_int(255), m255 = hv_obj_new_small_int(-255);
    EXPECT_EQ(int_printed(v255, 16, 'a', FMT_FLAG_SHOW_PREFIX, ' ', 8, 0), "    0xff");  // '#8x'
    // FMT_FLAG_PAD_AFTER_SIGN puts the zeros between prefix and digits, and the width of 8
    // includes the two prefix characters.
    EXPECT_EQ(int_printed(v255, 16, 'a', FMT_FLAG_SHOW_PREFIX | FMT_FLAG_PAD_AFTER_SIGN, '0', 8, 0), "0x0000ff");
    EXPECT_EQ(int_printed(m255, 16, 'A', FMT_FLAG_SHOW_PREFIX, ' ', 0, 0), "-0XFF");       // '#X'
    EXPECT_EQ(int_printed(m255, 10, 'a', FMT_FLAG_PAD_AFTER_SIGN, '0', 7, 0), "-000255");  // '07'
    EXPECT_EQ(int_printed(v255, 10, 'a', FMT_FLAG_SHOW_SIGN, ' ', 6, 0), "  +255");        // '+6'
    EXPECT_EQ(int_printed(hv_obj_new_small_int(5), 2, 'a', FMT_FLAG_SHOW_PREFIX, ' ', 0, 0), "0b101");
    EXPECT_EQ(
        int_printed(hv_obj_new_small_int(15), 8, 'a', FMT_FLAG_SHOW_PREFIX | FMT_FLAG_OCTAL_LETTER, ' ', 0, 0), "0o17");
    // Without FMT_FLAG_OCTAL_LETTER the octal prefix is a bare 0, as in C.
    EXPECT_EQ(int_printed(hv_obj_new_small_int(15), 8, 'a', FMT_FLAG_SHOW_PREFIX, ' ', 0, 0), "017");
    EXPECT_EQ(int_printed(hv_obj_new_small_int(1234567), 10, 'a', ',' << FMT_FLAG_SEP_SHIFT, ' ', 0, 0), "1,234,567");
    EXPECT_EQ(int_printed(hv_obj_new_small_int(1234), 10, 'a', FMT_FLAG_PAD_AFTER_SIGN | (',' << FMT_FLAG_SEP_SHIFT),
                  '0', 8, 0),
        "0,001,234");                                                                    // '08,'
    // The precision is a minimum digit count, filled with zeros first; the width then pads the
    // result with spaces. A sign is not counted in the precision, so -42 below becomes "-00042"
    // and one trailing space.
    EXPECT_EQ(int_printed(hv_obj_new_small_int(42), 10, 'a', 0, ' ', 7, 5), "  00042");  // '%7.5d'
    EXPECT_EQ(int_printed(hv_obj_new_small_int(-42), 10, 'a', FMT_FLAG_LEFT_ADJUST, ' ', 7, 5), "-00042 ");
    EXPECT_EQ(int_printed(hv_const_true, 10, 'a', 0, ' ', 0, 0), "1");
    // The value is beyond the signed 32-bit range and must print as positive in both bases.
    hv_obj_t big = hv_obj_new_int_from_uint(0xFFFFFFFFu);
    EXPECT_EQ(int_printed(big, 16, 'a', FMT_FLAG_SHOW_PREFIX, ' ', 12, 0), "  0xffffffff");
    EXPECT_EQ(int_printed(big, 10, 'a', ',' << FMT_FLAG_SEP_SHIFT, ' ', 0, 0), "4,294,967,295");
}

TEST_F(Printf, PrintStrAnswersTheLength) {
    vstr_t v;
    hv_print_t print;
    // Output sent to print is appended to v, so v must stay in place while print is in use.
    vstr_init_print(&v, 1, &print);
    EXPECT_EQ(hv_print_str(&print, ""), 0);
    EXPECT_EQ(hv_print_str(&print, "abc"), 3);
    EXPECT_EQ(std::string(v.buf, v.len), "abc");
    vstr_clear(&v);
}

// ---- Console output ----

// The writes the conversion makes, each as its own string.
std::vector<std::string> cooked(const char *s) {
    std::vector<std::string> writes;
    // The lambda captures nothing, so it converts to a plain function pointer; the vector reaches
    // it through the data pointer instead.
    hv_print_t print = {&writes, [](void *data, const char *str, size_t len) {
                            ((std::vector<std::string> *)data)->push_back(std::string(str, len));
                        }};
    hv_print_strn_cooked(&print, s, strlen(s));
    return writes;
}

using W = std::vector<std::string>;

TEST(Console, BareLineFeedsGetACarriageReturn) {
    // Text before a bare line feed is written first, then the carriage return alone. The line feed
    // itself opens the next run, which is why "\nb" appears as one write further down.
    EXPECT_EQ(cooked("x\n"), (W{"x", "\r", "\n"}));
    EXPECT_EQ(cooked("x\r\n"), (W{"x\r\n"}));
    EXPECT_EQ(cooked("\n"), (W{"\r", "\n"}));
    EXPECT_EQ(cooked("a\nb\n\nc"), (W{"a", "\r", "\nb", "\r", "\n", "\r", "\nc"}));
    // The first line feed already follows a carriage return and passes unchanged. The second
    // follows a line feed, so it gets its own carriage return.
    EXPECT_EQ(cooked("\r\r\n\n"), (W{"\r\r\n", "\r", "\n"}));
    EXPECT_EQ(cooked(""), W{});
}

}  // namespace
