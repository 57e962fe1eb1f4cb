// The advertising data parser and the prefix matcher, on cases built from the AD structure format of the
// Bluetooth Core spec (Vol 3 Part C 11: a length byte, then that many bytes, the first the AD type).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "shared-module/_bleio/advertising_data.h"

namespace {
using bytes = std::vector<uint8_t>;

// Feeds tables of raw advertising bytes to the parser and to the prefix matcher and compares the
// count or the verdict with the one written beside each case. The parser fills an element array
// and a byte store that the caller provides, while the matcher reads the raw bytes itself and does
// not depend on the parser having run. They treat a zero length differently: the parser skips it
// and goes on, the matcher looks at nothing after it.
struct parse_case {
    const char *what;
    bytes data;
    int count;  // -1: refused
};

// In the cases of repeated 0x01, each pair of bytes is an element of length 1 and type 1 without
// data, so 32 bytes give 16 elements and 34 give one too many.
const parse_case parse_cases[] = {
    {"flags and a complete name", {0x02, 0x01, 0x06, 0x05, 0x09, 'T', 'e', 's', 't'}, 2},
    {"zero lengths are skipped", {0x00, 0x02, 0x01, 0x06, 0x00, 0x00}, 1},
    {"an element of type only", {0x01, 0xff}, 1},
    {"nothing", {}, 0},
    {"an element running past the end", {0x05, 0x09, 'a', 'b'}, -1},
    {"a length byte at the very end", {0x02, 0x01, 0x06, 0x03}, -1},
    {"16 elements", bytes(32, 0x01), 16},
    {"17 elements", bytes(34, 0x01), -1},
    {"31 bytes of element data",
        [] {
            // Length 0x20 counts the type byte and 31 data bytes; with the length byte itself that
            // makes 33.
            bytes d = {0x20, 0xff};
            d.resize(33, 0xab);
            return d;
        }(),
        1},
    {"32 bytes of element data",
        [] {
            // Each element has 0x11 - 1 = 16 data bytes, well within bounds alone. Together they
            // reach 32, so the limit applies to the sum over all elements.
            bytes d = {0x11, 0xff};
            d.resize(18, 1);
            bytes e = {0x11, 0xfe};
            e.resize(18, 2);
            d.insert(d.end(), e.begin(), e.end());
            return d;
        }(),
        -1},
};

TEST(AdvertisingData, TheParserSplitsElementsAndRefusesWhatIsNotAnElementList) {
    for (const parse_case &c : parse_cases) {
        bleio_ad_element_t elements[BLEIO_MAX_AD_ELEMENTS];
        uint8_t storage[BLEIO_MAX_AD_DATA];
        EXPECT_EQ(bleio_parse_advertising_data(c.data.data(), c.data.size(), elements, storage), c.count) << c.what;
    }
}

TEST(AdvertisingData, EachElementKeepsItsTypeAndData) {
    const bytes data = {0x02, 0x01, 0x06, 0x00, 0x05, 0x09, 'T', 'e', 's', 't', 0x03, 0xff, 0x34, 0x12};
    bleio_ad_element_t elements[BLEIO_MAX_AD_ELEMENTS];
    uint8_t storage[BLEIO_MAX_AD_DATA];
    // Stops the test on a wrong count, since the checks below read entries that the parser would
    // not have filled. The zero byte after the flags takes up no entry.
    ASSERT_EQ(bleio_parse_advertising_data(data.data(), data.size(), elements, storage), 3);
    EXPECT_EQ(elements[0].type, 0x01);
    // data_len leaves out the type byte: the length 0x02 on the wire becomes one byte of data.
    EXPECT_EQ(bytes(elements[0].data, elements[0].data + elements[0].data_len), bytes{0x06});
    EXPECT_EQ(elements[1].type, 0x09);
    EXPECT_EQ(std::string(elements[1].data, elements[1].data + elements[1].data_len), "Test");
    EXPECT_EQ(elements[2].type, 0xff);
    EXPECT_EQ(bytes(elements[2].data, elements[2].data + elements[2].data_len), (bytes{0x34, 0x12}));
}

// The fields any and all are the results expected when the matcher's last argument is true and
// false.
struct match_case {
    const char *what;
    bytes data;
    bytes prefixes;
    bool any, all;
};

const bytes battery = {0x05, 0x03, 0x0f, 0x18, 0x0a, 0x18};  // 16-bit service UUIDs 0x180F, 0x180A
// Prefixes are packed like elements, a length and then that many bytes, and are compared from the
// type byte on. So 03 03 0f 18 matches battery, whose element begins 03 0f 18, but 03 03 0a 18
// does not, although 0a 18 occurs later. A prefix cut off by the end of its list counts as
// unmatched: any can still be true, all cannot.
const match_case match_cases[] = {
    {"no prefixes", battery, {}, true, true},
    {"no data", {}, {0x01, 0x03}, false, false},
    {"the first two data bytes of an element", battery, {0x03, 0x03, 0x0f, 0x18}, true, true},
    {"bytes further into the element", battery, {0x03, 0x03, 0x0a, 0x18}, false, false},
    {"a prefix longer than the element", {0x02, 0x01, 0x06}, {0x03, 0x01, 0x06, 0x00}, false, false},
    {"one of two", battery, {0x03, 0x03, 0x0f, 0x18, 0x02, 0x01, 0x06}, true, false},
    {"both of two", {0x02, 0x01, 0x06, 0x05, 0x03, 0x0f, 0x18, 0x0a, 0x18}, {0x03, 0x03, 0x0f, 0x18, 0x02, 0x01, 0x06},
        true, true},
    {"an element after a zero length is not looked at", {0x00, 0x02, 0x01, 0x06}, {0x02, 0x01, 0x06}, false, false},
    {"an element cut off by the end", {0x05, 0x03, 0x0f}, {0x03, 0x03, 0x0f, 0x18}, false, false},
    {"a prefix list cut off by its end", battery, {0x03, 0x03, 0x0f, 0x18, 0x04, 0x03}, true, false},
    {"a prefix of length zero", battery, {0x00}, true, true},
};

TEST(AdvertisingData, APrefixMatchesTheStartOfAnElementInAnyOrAllMode) {
    for (const match_case &c : match_cases) {
        EXPECT_EQ(
            bleio_scanentry_data_matches(c.data.data(), c.data.size(), c.prefixes.data(), c.prefixes.size(), true),
            c.any)
            << c.what;
        EXPECT_EQ(
            bleio_scanentry_data_matches(c.data.data(), c.data.size(), c.prefixes.data(), c.prefixes.size(), false),
            c.all)
            << c.what;
    }
}
}  // namespace
