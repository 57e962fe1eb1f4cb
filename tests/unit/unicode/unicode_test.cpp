// Character classes and the UTF-8 walkers behind str indexing and validation.
#include <gtest/gtest.h>

#include <string>

#include "py/unicode.h"

namespace {

const uint8_t *u(const std::string &s) { return (const uint8_t *)s.data(); }

TEST(Unicode, ClassesAreAsciiOnlyAndMatchTheirDefinitions) {
    // Going past 255 catches a lookup that keeps only the low byte: 288 is 256 + 32 and would then
    // pass as a space.
    for (unichar c = 0; c < 300; c++) {
        bool upper = c >= 'A' && c <= 'Z';
        bool lower = c >= 'a' && c <= 'z';
        bool digit = c >= '0' && c <= '9';
        bool space = c == ' ' || (c >= '\t' && c <= '\r');
        bool xdigit = digit || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
        EXPECT_EQ(unichar_isupper(c), upper) << c;
        EXPECT_EQ(unichar_islower(c), lower) << c;
        EXPECT_EQ(unichar_isalpha(c), upper || lower) << c;
        EXPECT_EQ(unichar_isdigit(c), digit) << c;
        EXPECT_EQ(unichar_isspace(c), space) << c;
        EXPECT_EQ(unichar_isxdigit(c), xdigit) << c;
        EXPECT_EQ(unichar_isident(c), upper || lower || digit || c == '_') << c;
        EXPECT_EQ(unichar_toupper(c), lower ? c - 32 : c) << c;
        EXPECT_EQ(unichar_tolower(c), upper ? c + 32 : c) << c;
        if (xdigit) {
            // Setting bit 0x20 folds upper case onto lower: 'F' is 0x46, becomes 0x66, and 0x66 -
            // 0x61 + 10 gives 15.
            unsigned want = digit ? c - '0' : (c | 0x20) - 'a' + 10;
            EXPECT_EQ(unichar_xdigit_value(c), want) << c;
        }
    }
}

TEST(Unicode, CheckAcceptsWellFormedAndRejectsBrokenSequences) {
    struct Case {
        std::string bytes;
        bool ok;
    } cases[] = {
        {"", true},
        {"plain ascii", true},
        {"h\xc3\xa9llo", true},
        {"\xe2\x82\xac", true},
        {"\xf0\x9f\x98\x80", true},
        {"\xc0\x80", true},      // overlong forms are let through
        {"\xed\xa0\x80", true},  // so are surrogates
        {"\x80", false},         // continuation without a lead
        {"a\xbf", false},
        {"\xc3", false},  // cut off by the end
        {"\xe2\x82", false},
        {"\xf0\x9f\x98", false},
        {"\xc3"
         "a",
            false},                       // lead followed by a non-continuation
        {"\xf8\x88\x80\x80\x80", false},  // above 0xF7
        {"\xff", false},
        {std::string("a\0b", 3), true},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(utf8_check(u(c.bytes), c.bytes.size()), c.ok) << c.bytes;
    }
}

TEST(Unicode, CountingAndWalkingAgreeAcrossWordBoundaries) {
    // Texts of every length up to 20 mixing 1- to 4-byte characters, so the four-at-a-time counting meets
    // characters split across its words.
    const std::string pieces[] = {"a", "\xc3\xa9", "\xe2\x82\xac", "\xf0\x9f\x98\x80"};
    std::string s;
    for (size_t n = 0; n < 20; n++) {
        size_t chars = 0;
        for (const uint8_t *p = u(s); p < u(s) + s.size(); p = utf8_next_char(p)) {
            chars++;
        }
        EXPECT_EQ(utf8_charlen(u(s), s.size()), chars) << n;
        EXPECT_EQ(chars, n);
        EXPECT_EQ(utf8_ptr_to_index(u(s), u(s) + s.size()), n);
        // Appending after the checks keeps s at exactly n characters during round n. The index
        // runs 0, 3, 2, 1 and repeats, so characters start at offsets 0, 1, 5, 8, 10 and so on.
        s += pieces[(n * 7) % 4];
    }
}

TEST(Unicode, GetCharDecodesEachLength) {
    EXPECT_EQ(utf8_get_char(u("A")), 0x41u);
    EXPECT_EQ(utf8_get_char(u("\xc3\xa9")), 0xE9u);
    EXPECT_EQ(utf8_get_char(u("\xe2\x80\x8b")), 0x200Bu);
    EXPECT_EQ(utf8_get_char(u("\xef\xbf\xbf")), 0xFFFFu);
    // The lead byte adds 0; then 0x1F << 12, 0x3F << 6 and 0x3F add up to 0x1FFFF.
    EXPECT_EQ(utf8_get_char(u("\xf0\x9f\xbf\xbf")), 0x1FFFFu);
}

TEST(Unicode, AsciiPrefixStopsAtTheFirstHighByte) {
    std::string s = "abcdefgh\xc3\xa9xyz";
    for (size_t n = 0; n <= s.size(); n++) {
        EXPECT_EQ(utf8_ascii_prefix(u(s), n), n < 8 ? n : 8) << n;
    }
    EXPECT_EQ(utf8_ascii_prefix(u("\x80"), 1), 0u);
    // A high byte at every place of a text longer than the steps the scan takes at once, for every length.
    for (size_t at = 0; at < 40; ++at) {
        std::string t(40, 'q');
        t[at] = '\xc3';
        for (size_t n = 0; n <= t.size(); ++n) {
            ASSERT_EQ(utf8_ascii_prefix(u(t), n), n < at ? n : at) << at << " " << n;
        }
    }
}

}  // namespace
