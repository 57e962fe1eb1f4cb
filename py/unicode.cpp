// Character classes from one 128-entry table of flag bits, and the UTF-8 walkers.
#include "py/unicode.h"

#include <string.h>

namespace {

using namespace unichar_class;
constexpr uint8_t HD_UP = FL_HEXDIGIT | FL_UPPER;
constexpr uint8_t HD_LO = FL_HEXDIGIT | FL_LOWER;
constexpr uint8_t DIG = FL_DIGIT | FL_HEXDIGIT;

}  // namespace

// clang-format off
// Keep in ASCII order: one row per 16 characters. Declared extern in the header, so it is one table for all.
constexpr uint8_t unichar_attr[128] = {
    0, 0, 0, 0, 0, 0, 0, 0, 0, FL_SPACE, FL_SPACE, FL_SPACE, FL_SPACE, FL_SPACE, 0, 0,
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    FL_SPACE, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    DIG, DIG, DIG, DIG, DIG, DIG, DIG, DIG, DIG, DIG, 0, 0, 0, 0, 0, 0,
    0, HD_UP, HD_UP, HD_UP, HD_UP, HD_UP, HD_UP, FL_UPPER, FL_UPPER, FL_UPPER, FL_UPPER, FL_UPPER, FL_UPPER,
    FL_UPPER, FL_UPPER, FL_UPPER,
    FL_UPPER, FL_UPPER, FL_UPPER, FL_UPPER, FL_UPPER, FL_UPPER, FL_UPPER, FL_UPPER, FL_UPPER, FL_UPPER, FL_UPPER,
    0, 0, 0, 0, 0,
    0, HD_LO, HD_LO, HD_LO, HD_LO, HD_LO, HD_LO, FL_LOWER, FL_LOWER, FL_LOWER, FL_LOWER, FL_LOWER, FL_LOWER,
    FL_LOWER, FL_LOWER, FL_LOWER,
    FL_LOWER, FL_LOWER, FL_LOWER, FL_LOWER, FL_LOWER, FL_LOWER, FL_LOWER, FL_LOWER, FL_LOWER, FL_LOWER, FL_LOWER,
    0, 0, 0, 0, 0,
};
// clang-format on
static_assert(unichar_attr['\t'] == FL_SPACE && unichar_attr['\r'] == FL_SPACE && unichar_attr[' '] == FL_SPACE
                  && unichar_attr['0'] == DIG && unichar_attr['A'] == HD_UP && unichar_attr['G'] == FL_UPPER
                  && unichar_attr['Z'] == FL_UPPER && unichar_attr['['] == 0 && unichar_attr['a'] == HD_LO
                  && unichar_attr['z'] == FL_LOWER && unichar_attr['{'] == 0 && unichar_attr[127] == 0,
    "character class table in ASCII order");

unsigned unichar_xdigit_value(unichar c) {
    unsigned n = c - '0';
    if (n > 9) {
        n = (c | 0x20) - 'a' + 10;  // the 0x20 bit folds "A"-"F" onto "a"-"f"
    }
    return n;
}

bool utf8_check(const uint8_t *p, size_t len) {
    const uint8_t *end = p + len;
    while (p < end) {
        // Runs of ASCII, the bulk of most texts, are passed over many bytes at a time.
        p += utf8_ascii_prefix(p, size_t(end - p));
        if (p == end) {
            break;
        }
        uint8_t c = *p++;
        int need;
        if (c < 0x80) {
            continue;
        } else if (c < 0xC0) {
            return false;  // continuation byte where none is expected
        } else if (c < 0xE0) {
            need = 1;
        } else if (c < 0xF0) {
            need = 2;
        } else if (c < 0xF8) {
            need = 3;
        } else {
            return false;
        }
        while (need-- > 0) {
            if (p == end || !utf8_is_continuation(*p)) {
                return false;
            }
            p++;
        }
    }
    return true;
}

// The mask strips the length bits from the lead byte and each continuation byte adds six more:
// 0xC3 0xA9 gives 3, then (3 << 6) | 0x29 = 0xE9.
unichar utf8_get_char(const uint8_t *p) {
    unichar c = *p++;
    if (c < 0x80) {
        return c;
    }
    int extra = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : 1;
    c &= 0x3F >> extra;
    while (extra-- > 0 && utf8_is_continuation(*p)) {
        c = (c << 6) | (*p++ & 0x3F);
    }
    return c;
}

// This reads the byte after the sequence to find where it stops, so that byte must be readable
// even at the end of a text.
const uint8_t *utf8_next_char(const uint8_t *p) {
    ++p;
    while (utf8_is_continuation(*p)) {
        ++p;
    }
    return p;
}

size_t utf8_charlen(const uint8_t *p, size_t len) {
    // Counts the continuation bytes (10xxxxxx) four at a time and subtracts them.
    size_t cont = 0;
    size_t i = 0;
    for (; i + 4 <= len; i += 4) {
        uint32_t w;
        memcpy(&w, p + i, 4);
        // Shifting left by one brings bit 6 of each byte under its bit 7, so a mark survives only
        // where the top bits are 10.
        uint32_t marks = (w & ~(w << 1) & 0x80808080u) >> 7;  // 1 in each byte that continues a character
        // The multiplication adds the four marks into the top byte; the sum is at most 4, so it
        // cannot overflow.
        cont += (marks * 0x01010101u) >> 24;
    }
    for (; i < len; i++) {
        cont += utf8_is_continuation(p[i]);
    }
    return len - cont;
}

size_t utf8_ascii_prefix(const uint8_t *p, size_t n) {
    size_t i = 0;
    for (; i + 16 <= n; i += 16) {
        uint32_t w[4];
        memcpy(w, p + i, 16);
        if ((w[0] | w[1] | w[2] | w[3]) & 0x80808080u) {
            break;
        }
    }
    for (; i + 4 <= n; i += 4) {
        uint32_t w;
        memcpy(&w, p + i, 4);
        if (w & 0x80808080u) {
            break;
        }
    }
    while (i < n && p[i] < 0x80) {
        i++;
    }
    return i;
}

size_t utf8_ptr_to_index(const uint8_t *start, const uint8_t *p) { return utf8_charlen(start, (size_t)(p - start)); }
