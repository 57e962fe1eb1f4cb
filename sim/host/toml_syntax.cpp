// A recogniser of TOML 1.0's grammar (its ABNF), one function per rule, over the bytes of the text.
#include "sim/host/toml_syntax.h"

#include <stdint.h>
#include <stdio.h>

#include <vector>

namespace {
bool is_digit(int c) { return c >= '0' && c <= '9'; }
bool is_hex_digit(int c) { return is_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
bool is_bare_key_char(int c) {
    return is_digit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == '-';
}
// What may follow a number, a date or a boolean without a separator.
bool is_word_char(int c) { return is_bare_key_char(c) || c == '.' || c == '+' || c == ':'; }

class scanner {
public:
    explicit scanner(std::string_view text) : begin_(text.data()), p_(text.data()), end_(text.data() + text.size()) {}

    // A character that toml++ cannot take as it stands, at `offset` in the text, and its code point.
    struct unsafe {
        size_t offset, length;
        uint32_t code;
    };
    const std::vector<unsafe> &unsafe_characters() const { return unsafe_; }

    bool document() {
        if (end_ - p_ >= 3 && (uint8_t)p_[0] == 0xEF && (uint8_t)p_[1] == 0xBB && (uint8_t)p_[2] == 0xBF) p_ += 3;
        for (;;) {
            if (!expression()) return false;
            if (p_ == end_) return true;
            if (!newline()) return fail("expected the end of the line");
        }
    }

    int line() const { return fault_line_; }
    const std::string &reason() const { return reason_; }

private:
    // The byte at p + k, or -1 past the end.
    int at(int k = 0) const { return end_ - p_ > k ? (uint8_t)p_[k] : -1; }

    bool fail(const char *why) {
        if (reason_.empty()) {
            reason_ = why;
            fault_line_ = line_;
        }
        return false;
    }

    void ws() {
        while (at() == ' ' || at() == '\t') p_++;
    }

    // LF or CR LF; a lone CR is a control character wherever it stands.
    bool newline() {
        if (at() == '\n') {
            p_++;
        } else if (at() == '\r' && at(1) == '\n') {
            p_ += 2;
        } else {
            return false;
        }
        line_++;
        return true;
    }

    bool at_newline() const { return at() == '\n' || (at() == '\r' && at(1) == '\n'); }

    // One UTF-8 encoded character above 0x7F: no overlong forms, no surrogates, nothing above U+10FFFF.
    bool non_ascii(uint32_t *code = nullptr) {
        int c = at();
        int n = c >= 0xC2 && c <= 0xDF ? 2 : c >= 0xE0 && c <= 0xEF ? 3 : c >= 0xF0 && c <= 0xF4 ? 4 : 0;
        if (n == 0) return fail("invalid UTF-8");
        uint32_t cp = (uint32_t)c & (0x7F >> n);
        for (int i = 1; i < n; i++) {
            int b = at(i);
            if (b < 0x80 || b > 0xBF) return fail("invalid UTF-8");
            cp = cp << 6 | ((uint32_t)b & 0x3F);
        }
        if ((n == 3 && cp < 0x800) || (n == 4 && (cp < 0x10000 || cp > 0x10FFFF)) || (cp >= 0xD800 && cp <= 0xDFFF)) {
            return fail("invalid UTF-8");
        }
        if (code != nullptr) *code = cp;
        p_ += n;
        return true;
    }

    // A character of a comment or string body other than its delimiters: a tab, printable ASCII, or UTF-8.
    bool text_char(const char *what) {
        int c = at();
        if (c == '\t' || (c >= 0x20 && c < 0x7F)) {
            p_++;
            return true;
        }
        if (c >= 0x80) return non_ascii();
        return fail(what);
    }

    bool comment() {
        p_++;
        while (at() >= 0 && !at_newline()) {
            if (!text_char("control character in a comment")) return false;
        }
        return true;
    }

    // ws, then a key/value pair, a table header or nothing, then ws and a comment.
    bool expression() {
        ws();
        if (at() == '[') {
            if (!table()) return false;
        } else if (at() != '#' && at() >= 0 && !at_newline()) {
            if (!keyval()) return false;
        }
        ws();
        if (at() == '#') return comment();
        return true;
    }

    bool table() {
        bool array = at(1) == '[';
        p_ += array ? 2 : 1;
        ws();
        if (!key()) return false;
        ws();
        if (array) {
            if (at() != ']' || at(1) != ']') return fail("expected ]] after the table's name");
            p_ += 2;
        } else {
            if (at() != ']') return fail("expected ] after the table's name");
            p_++;
        }
        return true;
    }

    bool key() {
        if (!simple_key()) return false;
        for (;;) {
            const char *before = p_;
            ws();
            if (at() != '.') {
                p_ = before;
                return true;
            }
            p_++;
            ws();
            if (!simple_key()) return false;
        }
    }

    bool simple_key() {
        if (at() == '"' || at() == '\'') return string(at() == '"');
        if (!is_bare_key_char(at())) return fail("expected a key");
        while (is_bare_key_char(at())) p_++;
        return true;
    }

    bool keyval() {
        if (!key()) return false;
        ws();
        if (at() != '=') return fail("expected = after the key");
        p_++;
        ws();
        return value();
    }

    bool value() {
        int c = at();
        switch (c) {
            case '"':
                return at(1) == '"' && at(2) == '"' ? multiline_string(true) : string(true);
            case '\'':
                return at(1) == '\'' && at(2) == '\'' ? multiline_string(false) : string(false);
            case '[':
                return nested(&scanner::array);
            case '{':
                return nested(&scanner::inline_table);
            case 't':
                return word("true", "expected a value");
            case 'f':
                return word("false", "expected a value");
            case 'i':
                return word("inf", "expected a value");
            case 'n':
                return word("nan", "expected a value");
            default:
                break;
        }
        if ((c == '+' || c == '-') && (at(1) == 'i' || at(1) == 'n')) {
            p_++;
            return word(at() == 'i' ? "inf" : "nan", "malformed number");
        }
        if (c == '+' || c == '-') return number();
        if (!is_digit(c)) return fail("expected a value");
        if (is_digit(at(1)) && at(2) == ':') return local_time();
        if (is_digit(at(1)) && is_digit(at(2)) && is_digit(at(3)) && at(4) == '-') return date_time();
        return number();
    }

    bool word(const char *w, const char *why) {
        for (; *w != '\0'; w++, p_++) {
            if (at() != *w) return fail(why);
        }
        if (is_word_char(at())) return fail(why);
        return true;
    }

    bool nested(bool (scanner::*what)()) {
        if (depth_ == TOML_MAX_NESTING) return fail("values nest deeper than 64 levels");
        depth_++;
        bool ok = (this->*what)();
        depth_--;
        return ok;
    }

    // Whitespace, comments and line ends between the elements of an array.
    bool array_space() {
        for (;;) {
            ws();
            if (at() == '#' && !comment()) return false;
            if (!newline()) return true;
        }
    }

    bool array() {
        p_++;
        for (;;) {
            if (!array_space()) return false;
            if (at() == ']') break;
            if (!value() || !array_space()) return false;
            if (at() == ']') break;
            if (at() != ',') return fail("expected , or ] in the array");
            p_++;
        }
        p_++;
        return true;
    }

    // On one line (its values may span lines); no comma after the last pair.
    bool inline_table() {
        p_++;
        ws();
        if (at() == '}') {
            p_++;
            return true;
        }
        for (;;) {
            if (!keyval()) return false;
            ws();
            if (at() == '}') break;
            if (at() != ',') return fail("expected , or } in the inline table");
            p_++;
            ws();
        }
        p_++;
        return true;
    }

    // An escape of a basic string, at its backslash: the value of \u and \U is a Unicode scalar value.
    bool escape() {
        int c = at(1);
        if (c == 'b' || c == 't' || c == 'n' || c == 'f' || c == 'r' || c == '"' || c == '\\') {
            p_ += 2;
            return true;
        }
        int n = c == 'u' ? 4 : c == 'U' ? 8 : 0;
        if (n == 0) return fail("unknown escape in a string");
        uint32_t cp = 0;
        for (int i = 0; i < n; i++) {
            int h = at(2 + i);
            if (!is_hex_digit(h)) return fail("malformed \\u or \\U escape");
            cp = cp << 4 | (uint32_t)(h <= '9' ? h - '0' : (h | 0x20) - 'a' + 10);
        }
        if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return fail("escape of a value that is no character");
        p_ += 2 + n;
        return true;
    }

    // "..." (with escapes) or '...', on one line.
    bool string(bool basic) {
        const char quote = basic ? '"' : '\'';
        p_++;
        for (;;) {
            int c = at();
            if (c < 0 || at_newline()) return fail("unterminated string");
            if (c == quote) break;
            if (basic && c == '\\') {
                if (!escape()) return false;
            } else if (!text_char("control character in a string")) {
                return false;
            }
        }
        p_++;
        return true;
    }

    // """...""" or '''...''': up to two quotes of its kind may stand anywhere in the body, also just before
    // the closing three; a basic one's backslash at the end of a line joins it to the next text.
    bool multiline_string(bool basic) {
        const char quote = basic ? '"' : '\'';
        p_ += 3;
        for (;;) {
            int c = at();
            if (c < 0) return fail("unterminated string");
            if (c == quote) {
                int run = 0;
                while (at(run) == quote) run++;
                if (run > 5) return fail("too many quotes at the end of a string");
                p_ += run;
                if (run >= 3) return true;
            } else if (basic && c == '\\') {
                const char *before = p_;
                p_++;
                ws();
                if (!newline()) {
                    p_ = before;
                    if (!escape()) return false;
                    continue;
                }
                for (;;) {
                    if (at() == ' ' || at() == '\t') {
                        p_++;
                    } else if (!newline()) {
                        break;
                    }
                }
                if (at() >= 0x80) {
                    // toml++ asks its whitespace table about this character, which is unsound for most
                    // above 0x7F: it reads the same character as an escape instead.
                    unsafe u{(size_t)(p_ - begin_), 0, 0};
                    const char *first = p_;
                    if (!non_ascii(&u.code)) return false;
                    u.length = (size_t)(p_ - first);
                    unsafe_.push_back(u);
                }
            } else if (!newline() && !text_char("control character in a string")) {
                return false;
            }
        }
    }

    // At least one digit of the kind `is` takes, with single underscores between digits.
    bool digits(bool (*is)(int), const char *why) {
        if (!is(at())) return fail(why);
        p_++;
        for (;;) {
            if (is(at())) {
                p_++;
            } else if (at() == '_' && is(at(1))) {
                p_ += 2;
            } else {
                return true;
            }
        }
    }

    static bool is_octal(int c) { return c >= '0' && c <= '7'; }
    static bool is_binary(int c) { return c == '0' || c == '1'; }

    bool number() {
        static constexpr char malformed[] = "malformed number";
        bool sign = at() == '+' || at() == '-';
        if (at() == '0' && (at(1) == 'x' || at(1) == 'o' || at(1) == 'b')) {
            int base = at(1);
            p_ += 2;
            if (!digits(base == 'x' ? is_hex_digit : base == 'o' ? is_octal : is_binary, malformed)) return false;
            return is_word_char(at()) ? fail(malformed) : true;
        }
        if (sign) p_++;
        if (at() == '0') {
            p_++;
        } else if (!digits(is_digit, malformed)) {
            return false;
        }
        if (at() == '.') {
            p_++;
            if (!digits(is_digit, malformed)) return false;
        }
        if (at() == 'e' || at() == 'E') {
            p_++;
            if (at() == '+' || at() == '-') p_++;
            if (!digits(is_digit, malformed)) return false;
        }
        return is_word_char(at()) ? fail(malformed) : true;
    }

    // `n` decimal digits whose value is at most `most`.
    bool field(int n, int least, int most) {
        int v = 0;
        for (int i = 0; i < n; i++) {
            if (!is_digit(at())) return fail("malformed date or time");
            v = v * 10 + (at() - '0');
            p_++;
        }
        return v >= least && v <= most ? true : fail("malformed date or time");
    }

    bool expect(char c) {
        if (at() != c) return fail("malformed date or time");
        p_++;
        return true;
    }

    // HH:MM:SS with an optional fraction.
    bool partial_time() {
        if (!field(2, 0, 23) || !expect(':') || !field(2, 0, 59) || !expect(':') || !field(2, 0, 60)) return false;
        if (at() == '.') {
            p_++;
            if (!is_digit(at())) return fail("malformed date or time");
            while (is_digit(at())) p_++;
        }
        return true;
    }

    bool local_time() {
        if (!partial_time()) return false;
        return is_word_char(at()) ? fail("malformed date or time") : true;
    }

    // YYYY-MM-DD, then optionally T (or a space) and a time, then optionally its offset from UTC.
    bool date_time() {
        if (!field(4, 0, 9999) || !expect('-') || !field(2, 1, 12) || !expect('-') || !field(2, 1, 31)) return false;
        if (at() == 'T' || at() == 't' || (at() == ' ' && is_digit(at(1)))) {
            p_++;
            if (!partial_time()) return false;
            if (at() == 'Z' || at() == 'z') {
                p_++;
            } else if (at() == '+' || at() == '-') {
                p_++;
                if (!field(2, 0, 23) || !expect(':') || !field(2, 0, 59)) return false;
            }
        }
        return is_word_char(at()) ? fail("malformed date or time") : true;
    }

    const char *begin_;
    const char *p_;
    const char *end_;
    std::vector<unsafe> unsafe_;
    int line_ = 1;
    int depth_ = 0;
    int fault_line_ = 0;
    std::string reason_;
};
}  // namespace

bool toml_syntax_check(std::string_view text, std::string &readable, int &line, std::string &reason) {
    scanner s(text);
    if (!s.document()) {
        line = s.line();
        reason = s.reason();
        return false;
    }
    readable.clear();
    size_t done = 0;
    for (const scanner::unsafe &u : s.unsafe_characters()) {
        char escape[11];
        snprintf(escape, sizeof escape, u.code <= 0xFFFF ? "\\u%04X" : "\\U%08X", (unsigned)u.code);
        readable.append(text.substr(done, u.offset - done)).append(escape);
        done = u.offset + u.length;
    }
    readable.append(text.substr(done));
    return true;
}
