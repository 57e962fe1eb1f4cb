// Lookups in "/settings.toml", the user's configuration file at the root of the internal drive.
//
// The file is a small subset of TOML: flat `key = value` lines before the first table header. Nothing is
// cached and nothing is written: every lookup opens the file, scans it from the top for one key, decodes
// that key's value and closes the file again. Values are either double-quoted strings (single-line, with
// \b \f \n \r \t \v \uXXXX \UXXXXXXXX escapes) or bare text up to the end of the line or a "#", with
// trailing blanks removed.
//
// Buffers: a value is appended to a vstr_t. A growable buffer grows on the collected heap (MemoryError on
// exhaustion). A fixed buffer is filled only up to its capacity, but every byte that did not fit still
// counts in its length, so after the lookup `len > alloc` tells that the value was too long; nothing is
// ever written past the end. Such a buffer breaks the usual vstr_t invariant and must not be used with
// the other vstr_t functions afterwards.
#pragma once

#include <stddef.h>

#include "py/hvprint.h"
#include "py/obj.h"

// Result of every lookup.
typedef enum {
    SETTINGS_OK = 0,             // value found and converted
    SETTINGS_ERR_OPEN = 1,       // no internal drive, or the file cannot be opened
    SETTINGS_ERR_UNICODE = 2,    // a \u or \U escape names a code point of 0x110000 or more
    SETTINGS_ERR_LENGTH = 3,     // the value does not fit the caller's fixed buffer
    SETTINGS_ERR_NOT_FOUND = 4,  // end of file, a read error, or a table header reached first
    SETTINGS_ERR_BAD_VALUE = 5,  // malformed value, or a value of the wrong kind for the request
} settings_err_t;

// The scanner: finds `key` and appends its decoded value to `vstr`; `*quoted` tells whether the value was
// a double-quoted string (set once the value starts being read). Prints nothing.
[[nodiscard]] settings_err_t settings_get_vstr(const char *key, vstr_t *vstr, bool *quoted);
// The same without reporting the quoting (os.getenv).
[[nodiscard]] settings_err_t settings_get_raw_vstr(const char *key, vstr_t *vstr);
// Reads into the fixed buffer `buf` of `len` bytes and appends a NUL. SETTINGS_ERR_LENGTH when the value
// and its NUL exceed `len`; the buffer then holds a cut, unterminated copy. Prints nothing.
[[nodiscard]] settings_err_t settings_get_buf_terminated(const char *key, char *buf, size_t len, bool *quoted);
// As settings_get_buf_terminated, but a bare value is SETTINGS_ERR_BAD_VALUE. Reports results 2, 3 and 5
// on the console.
settings_err_t settings_get_str(const char *key, char *buf, size_t len);
// An integer ("0x"/"0X" hexadecimal, leading "0" octal, else decimal; saturating at the 32-bit limits);
// `*value` changes only on success. Reports results 2, 3 and 5 on the console.
settings_err_t settings_get_int(const char *key, hv_int_t *value);
// A Python object: str for a quoted value, else True/False, an int or a float, tried in that order (each
// reader rescans the file). A bare value of no kind is SETTINGS_ERR_BAD_VALUE. Prints nothing.
[[nodiscard]] settings_err_t settings_get_obj(const char *key, hv_obj_t *obj);

// Capacities of the fixed buffers of the typed readers, NUL included.
inline constexpr size_t SETTINGS_INT_BUF_SIZE = 16;
inline constexpr size_t SETTINGS_FLOAT_BUF_SIZE = 48;
inline constexpr size_t SETTINGS_TERMINAL_FONT_BUF_SIZE = 128;
