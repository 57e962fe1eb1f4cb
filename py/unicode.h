// Character classes (ASCII only) and the UTF-8 helpers that str indexing, printing and validation use.
//
// A code point at or above 128 is in no class; case changes touch only the ASCII letters. A `str` holds
// valid UTF-8 (utf8_check), so the walkers below never run past a sequence; they count and skip
// continuation bytes (0x80..0xBF) without decoding where only positions matter.
#pragma once

#include <stddef.h>
#include <stdint.h>

typedef uint32_t unichar;

bool unichar_isspace(unichar c);
bool unichar_isalpha(unichar c);
bool unichar_isdigit(unichar c);
bool unichar_isxdigit(unichar c);
bool unichar_isupper(unichar c);
bool unichar_islower(unichar c);
bool unichar_isident(unichar c);
unichar unichar_tolower(unichar c);
unichar unichar_toupper(unichar c);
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
