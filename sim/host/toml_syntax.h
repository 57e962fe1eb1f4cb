// The syntax of a TOML 1.0 document, checked in full before toml++ reads it.
//
// toml++ 3.3.0 is sound on well-formed text but not on every malformed one: on some it reaches one of its
// assertions, which a release build turns into assumptions (undefined behaviour), for example a table
// header that does not start with a key ("[{x]"), a byte above 0x7F outside a string or comment (its
// whitespace table is unreachable there), a value whose first character it misjudged, a NUL byte where it
// expects a key. So the wiring file is checked against the grammar of TOML 1.0 first: every expression,
// key, string (with its escapes and UTF-8), number, date and time, array and inline table; only a text the
// grammar takes reaches the library, which is then left with what the grammar does not say (a key or table
// defined twice, an integer out of range, a day past its month's end), read on its well-kept paths.
// What the check refuses is not TOML, so every valid file still parses. One form of valid TOML trips the
// library too: in a multi-line basic string, the first character after a line-ending backslash (and the
// whitespace and line ends it removes) goes through the same whitespace table; when it is above 0x7F the
// library is given it as a \u or \U escape, which means the same and keeps every line where it was.
#pragma once

#include <string>
#include <string_view>

// Values nest at most this deep (arrays and inline tables); the check recurses once per level.
constexpr int TOML_MAX_NESTING = 64;

// True when `text` is a TOML 1.0 document (a UTF-8 byte order mark before it is allowed), with the same
// document as toml++ can read it in `readable`. Otherwise false with the first fault's line (from 1) in
// `line` and what is wrong in `reason`.
bool toml_syntax_check(std::string_view text, std::string &readable, int &line, std::string &reason);
