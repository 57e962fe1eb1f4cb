// The grammar check in front of toml++: every form of TOML 1.0 passes it, and each malformed text is refused
// with its line and reason, also through the wiring file's reader. Which texts are TOML was checked with
// CPython's tomllib (a TOML 1.0 parser of its own), except where a case says otherwise.
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "sim/host/toml_syntax.h"
#include "sim/host/wiring.h"

using namespace std::literals;

namespace {
TEST(TomlSyntax, EveryFormOfTomlPasses) {
    const std::string_view documents[] = {
        ""sv, "\n\n# only a comment\r\n"sv, "a = 1 # one\nb = 2\r\n"sv, "\"quoted key\" = 'literal'\n'' = \"\"\n"sv,
        "dotted . key = 1\nsite.\"google.com\" = true\n"sv,
        "s = \"esc \\\" \\\\ \\b \\t \\n \\f \\r \\u00e9 \\U0001F600 \xc3"
        "\xa9"
        "\"\n"sv,
        "ml = \"\"\"\none \\\n   two \"\" \"\"\\\"\"\"\"\"\n"sv, "ml = '''\nraw \\n '' text'''''\n"sv,
        "i = [0, -0, +17, 1_000, 0xDEAD_beef, 0o755, 0b1101]\n"sv,
        "f = [1.0, -3.14e-2, 5E+22, 6e-5, 0e0, inf, -inf, +nan, 1_0.0_1]\n"sv,
        "d = [1979-05-27T07:32:00Z, 1979-05-27 00:32:00.999999-07:00, 1979-05-27t07:32:00, 1979-05-27, 07:32:00.5]\n"sv,
        "n = [[1, 2], [\"a\", 'b'], [{x = 1}, {y = [2,\n 3]}], ]\n"sv, "t = {a = 1, b.c = \"d\", e = {f = []}}\n"sv,
        "m = [ # comment\n  1,\n  2, # another\n]\n"sv,
        "[table]\n[ a . \"b\" . 'c' ]\n[[array.of]]\nx = 1\n[[array.of]]\n"sv,
        "\xef\xbb\xbf"
        "a = 1\n"sv,  // a byte order mark, which toml++ skips (tomllib refuses it)
    };
    for (std::string_view text : documents) {
        int line = 0;
        std::string readable, reason;
        EXPECT_TRUE(toml_syntax_check(text, readable, line, reason)) << text << ": " << line << ": " << reason;
    }
}

TEST(TomlSyntax, MalformedTextIsRefusedWithItsLineAndReason) {
    struct {
        std::string_view text;
        int line;
        const char *reason;
    } cases[] = {
        {"[{x]\n"sv, 1, "expected a key"},
        {"[/x]\n"sv, 1, "expected a key"},
        {"[[button]]\nname = \xc3"
         "\xa9"
         "\n"sv,
            2, "expected a value"},
        {"\xc2"
         "\xa0"
         "name = 1\n"sv,
            1, "expected a key"},
        {"name = \"x\" \xe3"
         "\x80"
         "\x80"
         "\n"sv,
            1, "expected the end of the line"},
        {"a = 1 # \xff"
         "\n"sv,
            1, "invalid UTF-8"},
        {"a = \"\xed"
         "\xa0"
         "\x80"
         "\"\n"sv,
            1, "invalid UTF-8"},
        {"a = '\xc0"
         "\xaf"
         "'\n"sv,
            1, "invalid UTF-8"},
        {"a = \"\xf4"
         "\x90"
         "\x80"
         "\x80"
         "\"\n"sv,
            1, "invalid UTF-8"},
        {"a = \"\xe2"
         "\x82"
         "\"\n"sv,
            1, "invalid UTF-8"},
        {"a\x00"
         " = 1\n"sv,
            1, "expected = after the key"},
        {"\x00"
         ""sv,
            1, "expected a key"},
        {"a = \"x\x00"
         "\"\n"sv,
            1, "control character in a string"},
        {"a = '''\nx\x7f"
         "'''\n"sv,
            2, "control character in a string"},
        {"# c\x00"
         "\n"sv,
            1, "control character in a comment"},
        {"# one\n# two\n[x\n"sv, 3, "expected ] after the table's name"},
        {"[[x]\n"sv, 1, "expected ]] after the table's name"},
        {"[ [x]]\n"sv, 1, "expected a key"},
        {"a = 'x\nb = 1\n"sv, 1, "unterminated string"},
        {"a = \"\"\"\nx\n"sv, 3, "unterminated string"},
        {"a = \"\"\"x\"\"\"\"\"\"\n"sv, 1, "too many quotes at the end of a string"},
        {"a = \"\\x41\"\n"sv, 1, "unknown escape in a string"},
        {"a = \"\\u12\"\n"sv, 1, "malformed \\u or \\U escape"},
        {"a = \"\\uD800\"\n"sv, 1, "escape of a value that is no character"},
        {"a = \"\\U00110000\"\n"sv, 1, "escape of a value that is no character"},
        {"a = 01\n"sv, 1, "malformed number"},
        {"a = 1__0\n"sv, 1, "malformed number"},
        {"a = 1_\n"sv, 1, "malformed number"},
        {"a = 0x\n"sv, 1, "malformed number"},
        {"a = +0x1\n"sv, 1, "malformed number"},
        {"a = 1.e3\n"sv, 1, "malformed number"},
        {"a = 1e\n"sv, 1, "malformed number"},
        {"a = -inff\n"sv, 1, "malformed number"},
        {"a = .5\n"sv, 1, "expected a value"},
        {"a = truex\n"sv, 1, "expected a value"},
        {"a = 1979-13-01\n"sv, 1, "malformed date or time"},
        {"a = 1979-05-27T25:00:00\n"sv, 1, "malformed date or time"},
        {"a = 07:32\n"sv, 1, "malformed date or time"},
        {"a = 1979-05-27T07:32:00+7:00\n"sv, 1, "malformed date or time"},
        {"a = [1 2]\n"sv, 1, "expected , or ] in the array"},
        {"a = [1,\n# open\n"sv, 3, "expected a value"},
        {"a = {b = 1,}\n"sv, 1, "expected a key"},
        {"a = {b = 1\n}\n"sv, 1, "expected , or } in the inline table"},
        {"a = 1\rb = 2\n"sv, 1, "expected the end of the line"},
        {"a = 1 2\n"sv, 1, "expected the end of the line"},
        {"a 1\n"sv, 1, "expected = after the key"},
        {"a =\n"sv, 1, "expected a value"},
    };
    for (const auto &c : cases) {
        int line = 0;
        std::string readable, reason;
        EXPECT_FALSE(toml_syntax_check(c.text, readable, line, reason)) << c.text;
        EXPECT_EQ(line, c.line) << c.text;
        EXPECT_EQ(reason, c.reason) << c.text;
        wiring w;
        std::string error;
        EXPECT_FALSE(wiring_parse(c.text, "w.toml", w, error)) << c.text;
        EXPECT_EQ(error, "w.toml:" + std::to_string(c.line) + ": " + c.reason);
    }
}

TEST(TomlSyntax, ValuesNestAtMost64Deep) {
    // A limit of this check, not of TOML (tomllib takes deeper nesting); no wiring file nests beyond two.
    std::string deepest = "a = " + std::string(64, '[') + std::string(64, ']') + "\n";
    std::string deeper = "a = [{b = " + std::string(63, '[') + std::string(63, ']') + "}]\n";
    int line = 0;
    std::string readable, reason;
    EXPECT_TRUE(toml_syntax_check(deepest, readable, line, reason)) << reason;
    EXPECT_FALSE(toml_syntax_check(deeper, readable, line, reason));
    EXPECT_EQ(reason, "values nest deeper than 64 levels");
}

TEST(TomlSyntax, WiringFilesInEveryFormOfTomlAreReadAsBefore) {
    // Inline tables for the entries, a dotted key, CR LF line ends, comments, escapes and a byte order mark.
    const char text[] =
        "\xef\xbb\xbf# parts\r\n"
        "button = [{name = \"a\", pin = \"D2\"}, # first\r\n"
        "  {name = 'b', pin = \"D3\", active = \"\\u0068igh\"}]\r\n"
        "ble.distance = 2.5e0\r\n"
        "[[led]] # and a lamp\r\n"
        "name = \"\"\"lamp\"\"\"\r\n"
        "pin = '''P1_07'''\r\n";
    wiring w;
    std::string error;
    ASSERT_TRUE(wiring_parse(text, "w.toml", w, error)) << error;
    ASSERT_EQ(w.entries.size(), 11u);  // the DK's eight parts, then the file's in its order
    EXPECT_EQ(w.entries[8].name, "a");
    EXPECT_EQ(w.entries[8].pin.pin, 4);
    EXPECT_EQ(w.entries[9].name, "b");
    EXPECT_TRUE(w.entries[9].active_high);
    EXPECT_EQ(w.entries[10].name, "lamp");
    EXPECT_EQ(w.entries[10].pin.pin, 7);
    EXPECT_DOUBLE_EQ(w.ble_distance_m, 2.5);
}

TEST(TomlSyntax, ACharacterAboveAsciiAfterALineEndingBackslashIsRead) {
    // toml++ cannot take it as it stands (it is given the same character escaped); the names are tomllib's
    // reading of the same strings (U+00A0 and U+3000 are not whitespace to TOML).
    const std::string text =
        "[[led]]\nname = \"\"\"Z\\\n   \xc3\xa4hler\"\"\"\npin = \"D2\"\n"
        "[[led]]\nname = \"\"\"\\\n\n \xc2\xa0\xf0\x9f\x98\x80 \\\n\t\xe3\x80\x80!\"\"\"\npin = \"D3\"\n";
    wiring w;
    std::string error;
    ASSERT_TRUE(wiring_parse(text, "w.toml", w, error)) << error;
    ASSERT_EQ(w.entries.size(), 10u);
    EXPECT_EQ(w.entries[8].name, "Z\xc3\xa4hler");
    EXPECT_EQ(w.entries[9].name, "\xc2\xa0\xf0\x9f\x98\x80 \xe3\x80\x80!");
    // Lines are counted as they were.
    EXPECT_FALSE(wiring_parse(text + "[[led]]\nname = 1\n", "w.toml", w, error));
    EXPECT_EQ(error, "w.toml:12: name must be a string");
}
}  // namespace
