// The syntax of a TOML 1.0 document, checked in full before toml++ reads it.
//
// toml++ 3.3.0 is not sound on every text: on some it reaches one of its assertions, which a release build
// turns into assumptions (undefined behaviour). Fuzzing found them on malformed text only: a table header
// that does not start with a key ("[{x]", "[/x]"); a NUL byte where a key is expected; a value whose first
// character it took for the start of another kind (its assertion that no value ends before it begins);
// and, for most characters above 0x7F, its test of whether a character is whitespace, which reaches an
// unreachable point for them. The parser applies that test only where TOML allows nothing but ASCII
// (outside strings and comments, right after a value, after a backslash), but for one place, below. So the
// text is checked against the grammar of TOML 1.0 first: every expression, key, string (its escapes, its
// UTF-8), number, date and time, array and inline table; only a text the grammar takes reaches the library,
// and there every character the library classifies is one the grammar has placed, leaving it what the
// grammar does not say (a key or table defined twice, an integer out of range, a day past its month's end).
// What the check refuses is not TOML, so every valid file still parses. The one place: in a multi-line basic
// string, the first character after a line-ending backslash (and the whitespace and line ends it removes)
// goes through that test too; when it is above 0x7F the library is given it as a \u or \U escape, which
// means the same and keeps every line where it was.
#pragma once

#include <string>
#include <string_view>

// Values nest at most this deep (arrays and inline tables); the check recurses once per level.
constexpr int TOML_MAX_NESTING = 64;

// True when `text` is a TOML 1.0 document (a UTF-8 byte order mark before it is allowed), with the same
// document as toml++ can read it in `readable`. Otherwise false with the first fault's line (from 1) in
// `line` and what is wrong in `reason`.
bool toml_syntax_check(std::string_view text, std::string &readable, int &line, std::string &reason);
