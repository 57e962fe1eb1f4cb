// Character classes (ASCII only) and the UTF-8 helpers that str indexing, printing and validation use.
//
// A code point at or above 128 is in no class; case changes touch only the ASCII letters. A `str` holds
// valid UTF-8 (utf8_check), so the walkers below never run past a sequence; they count and skip
// continuation bytes (0x80..0xBF) without decoding where only positions matter.
#pragma once

#include <stddef.h>
#include <stdint.h>

typedef uint32_t unichar;

// The class bits of each ASCII character; the tests below read them inline, as string methods test every byte.
namespace unichar_class {
enum : uint8_t {
    FL_SPACE = 0x01,
    FL_DIGIT = 0x02,
    FL_HEXDIGIT = 0x04,
    FL_UPPER = 0x08,
    FL_LOWER = 0x10,
    FL_ALPHA = FL_UPPER | FL_LOWER,
};
}  // namespace unichar_class
extern const uint8_t unichar_attr[128];

inline bool unichar_has_class(unichar c, uint8_t flags) { return c < 128 && (unichar_attr[c] & flags) != 0; }
inline bool unichar_isspace(unichar c) { return unichar_has_class(c, unichar_class::FL_SPACE); }
inline bool unichar_isalpha(unichar c) { return unichar_has_class(c, unichar_class::FL_ALPHA); }
inline bool unichar_isdigit(unichar c) { return unichar_has_class(c, unichar_class::FL_DIGIT); }
inline bool unichar_isxdigit(unichar c) { return unichar_has_class(c, unichar_class::FL_HEXDIGIT); }
inline bool unichar_isupper(unichar c) { return unichar_has_class(c, unichar_class::FL_UPPER); }
inline bool unichar_islower(unichar c) { return unichar_has_class(c, unichar_class::FL_LOWER); }
inline bool unichar_isident(unichar c) {
    return unichar_has_class(c, unichar_class::FL_ALPHA | unichar_class::FL_DIGIT) || c == '_';
}
inline unichar unichar_tolower(unichar c) { return unichar_isupper(c) ? c + 0x20 : c; }
inline unichar unichar_toupper(unichar c) { return unichar_islower(c) ? c - 0x20 : c; }
// "0"-"9", "a"-"f", "A"-"F" to 0..15 (other characters answer an unspecified value).
unsigned unichar_xdigit_value(unichar c);

inline bool utf8_is_continuation(uint8_t c) { return (c & 0xC0) == 0x80; }
// True when p[0..len) is well-formed as this system reads UTF-8: lead bytes 0xC0..0xF7 followed by as many
// continuation bytes as their top bits ask for; overlong forms and surrogates are let through.
bool utf8_check(const uint8_t *p, size_t len);
// The code point that starts at p.
unichar utf8_get_char(const uint8_t *p);
// The start of the code point after the one at p.
const uint8_t *utf8_next_char(const uint8_t *p);
// Number of code points (bytes that are not continuation bytes).
size_t utf8_charlen(const uint8_t *p, size_t len);
// Number of leading ASCII bytes among the first n (each one character).
size_t utf8_ascii_prefix(const uint8_t *p, size_t n);
// Code-point index of position p in the text that begins at start.
size_t utf8_ptr_to_index(const uint8_t *start, const uint8_t *p);
