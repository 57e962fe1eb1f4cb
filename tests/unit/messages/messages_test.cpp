// Compressed messages: every message of the firmware expands back to its text, and the ways they are
// expanded (%S with and without a precision, compressed formats, the console writer).
#include <gtest/gtest.h>

#include <string.h>

#include <string>
#include <vector>

#include "py/hvprint.h"
#include "py/misc.h"
#include "supervisor/shared/translate/translate.h"
#include "tests/unit/object/core_test_support.h"

namespace {

using Messages = CoreTest;

std::string expand(hv_rom_error_text_t msg) {
    std::vector<char> buf(decompress_length(msg) + 8, '#');
    char *out = decompress(msg, buf.data());
    EXPECT_EQ(out, buf.data());
    EXPECT_EQ(buf[decompress_length(msg) - 1], 0);  // terminated right after the text
    return std::string(out);
}

template <typename... A>
std::string vprinted(const char *fmt, A... args) {
    return printed_by([&](const hv_print_t *p) { return hv_printf(p, fmt, args...); });
}

template <typename... A>
std::string cprinted(hv_rom_error_text_t fmt, A... args) {
    return printed_by([&](const hv_print_t *p) { return hv_cprintf(p, fmt, args...); });
}

// All of them, not a sample; also before any run has set up the interned-string state.
TEST(MessageTable, EveryMessageExpandsBackToItsText) {
    ASSERT_GT(hv_message_count, 0u);
    for (const hv_message_entry_t &e : hv_message_table) {
        EXPECT_EQ(expand(e.msg), e.text);
        EXPECT_EQ(decompress_length(e.msg), strlen(e.text) + 1) << e.text;
    }
}

TEST(MessageTable, LiteralsResolveToTheirRecordsAtCompileTime) {
    constexpr hv_rom_error_text_t m = HV_ERROR_TEXT("name too long");
    EXPECT_EQ(expand(m), "name too long");
    EXPECT_EQ(m->data, 13);
    EXPECT_EQ(HV_ERROR_TEXT("name too long"), m);  // one record per text
    EXPECT_NE(HV_ERROR_TEXT("division by zero"), m);
}

TEST_F(Messages, PercentSExpandsAndHonoursThePrecision) {
    hv_rom_error_text_t m = HV_ERROR_TEXT("maximum recursion depth exceeded");
    EXPECT_EQ(vprinted("[%S]", m), "[maximum recursion depth exceeded]");
    EXPECT_EQ(vprinted("[%.5S]", m), "[maxim]");
    EXPECT_EQ(vprinted("[%.0S]", m), "[]");
    EXPECT_EQ(vprinted("[%.100S]", m), "[maximum recursion depth exceeded]");
}

TEST_F(Messages, CompressedFormatsTakeArguments) {
    EXPECT_EQ(cprinted(HV_ERROR_TEXT("%q must be %d-%d"), (qstr)HV_QSTR_value, 1, 10), "value must be 1-10");
    EXPECT_EQ(cprinted(HV_ERROR_TEXT("function expected at most %d arguments, got %d"), 2, 3),
        "function expected at most 2 arguments, got 3");
}

}  // namespace
