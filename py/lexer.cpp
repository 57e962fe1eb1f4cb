// The lexer: see py/lexer.h.
#include "py/lexer.h"

#include "py/runtime.h"

// Turns source bytes into one token per call of hv_lexer_to_next, which leaves the kind, start
// position and text in tok_kind, tok_line, tok_column and vstr. Everything reads through the
// window chr0 to chr2, and only next_char moves it, so position tracking, newline folding and the
// switch back from f-string arguments happen in one place. The helpers for strings, numbers and
// operators start with chr0 on the first character of their token and finish with chr0 just past
// it. hv_lexer_new primes the window and lexes the first token, so the caller can use tok_kind at
// once.
static constexpr size_t TAB_SIZE = 8;
static constexpr size_t INDENT_STACK_INITIAL = 10;
static constexpr size_t INDENT_STACK_GROW = 8;

// ---- The window ----

static bool is_end(const hv_lexer_t *lex) { return lex->chr0 == HV_READER_EOF; }
static bool is_physical_newline(const hv_lexer_t *lex) { return lex->chr0 == '\n'; }
static bool is_char(const hv_lexer_t *lex, hv_unichar_t c) { return lex->chr0 == c; }
static bool is_char_or(const hv_lexer_t *lex, hv_unichar_t c1, hv_unichar_t c2) {
    return lex->chr0 == c1 || lex->chr0 == c2;
}
static bool is_char_following(const hv_lexer_t *lex, hv_unichar_t c) { return lex->chr1 == c; }
static bool is_char_following_following(const hv_lexer_t *lex, hv_unichar_t c) { return lex->chr2 == c; }

static bool unichar_is_digit(hv_unichar_t c) { return c >= '0' && c <= '9'; }
static bool unichar_is_alpha(hv_unichar_t c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
static bool unichar_is_xdigit(hv_unichar_t c) {
    return unichar_is_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}
// Needs a character that unichar_is_xdigit accepts. Or-ing 0x20 folds upper case to lower, so 'B'
// becomes 'b' and gives 98 - 97 + 10 = 11.
static unsigned unichar_xdigit_value(hv_unichar_t c) {
    if (c <= '9') {
        return c - '0';
    }
    return (c | 0x20) - 'a' + 10;
}
// Space, tab, vertical tab, form feed, carriage return (the newline is handled on its own).
static bool unichar_is_space(hv_unichar_t c) { return c == ' ' || c == '\t' || c == '\v' || c == '\f' || c == '\r'; }
// A byte >= 0x80 is taken as part of a UTF-8 encoded identifier.
static bool is_head_of_identifier(const hv_lexer_t *lex) {
    hv_unichar_t c = lex->chr0;
    return unichar_is_alpha(c) || c == '_' || (c >= 0x80 && c != HV_READER_EOF);
}
static bool is_tail_of_identifier(const hv_lexer_t *lex) {
    return is_head_of_identifier(lex) || unichar_is_digit(lex->chr0);
}

// The next byte of whatever feeds the window: the f-string argument text while it is being re-read (0 when
// it is used up), else the reader.
static hv_unichar_t read_source(hv_lexer_t *lex) {
    if (lex->fstring_args_idx != 0) {
        if (lex->fstring_args_idx < lex->fstring_args.len) {
            return (uint8_t)lex->fstring_args.buf[lex->fstring_args_idx++];
        }
        return 0;
    }
    return lex->reader.readbyte(lex->reader.data);
}

// Moves the window on by one character. Line and column are updated from the character being left,
// so afterwards they give the position of the new chr0.
static void next_char(hv_lexer_t *lex) {
    if (lex->chr0 == '\n') {
        lex->line += 1;
        lex->column = 1;
    } else if (lex->chr0 == '\t') {
        // Moves to the column after the next multiple of 8: a tab in column 1 gives (8 & ~7) + 1 =
        // 9, and so does one in column 8, while one in column 9 gives 17.
        lex->column = ((lex->column + TAB_SIZE - 1) & ~(TAB_SIZE - 1)) + 1;
    } else {
        lex->column += 1;
    }

    lex->chr0 = lex->chr1;
    lex->chr1 = lex->chr2;

    if (lex->fstring_args_idx != 0) {
        lex->chr2 = read_source(lex);
        // The zeros returned after the last argument byte enter at chr2 and take two more steps to
        // reach chr0, so the final bytes of the text are still delivered before the switch.
        if (lex->chr0 == 0) {
            // The argument text is used up: back to the real input.
            lex->chr0 = lex->chr0_saved;
            lex->chr1 = lex->chr1_saved;
            lex->chr2 = lex->chr2_saved;
            // Both the text and the position must be cleared. Text left behind with position 0
            // would make hv_lexer_to_next replay it again, and the next f-string would not get its
            // own ".format(".
            vstr_reset(&lex->fstring_args);
            lex->fstring_args_idx = 0;
        }
    } else {
        lex->chr2 = read_source(lex);
    }

    // CR and CR LF both become LF.
    if (lex->chr1 == '\r') {
        lex->chr1 = '\n';
        if (lex->chr2 == '\n') {
            lex->chr2 = read_source(lex);
        }
    }
    // Every input ends with a newline.
    if (lex->chr2 == HV_READER_EOF && lex->chr1 != HV_READER_EOF && lex->chr1 != '\n') {
        lex->chr2 = '\n';
    }
}

// Callers push only a value greater than the top, which keeps the stack ascending. Growth is in
// steps of 8, so the initial 10 entries become 18.
static void indent_push(hv_lexer_t *lex, size_t indent) {
    if (lex->num_indent_level >= lex->alloc_indent_level) {
        lex->indent_level =
            m_renew(uint16_t, lex->indent_level, lex->alloc_indent_level, lex->alloc_indent_level + INDENT_STACK_GROW);
        lex->alloc_indent_level += INDENT_STACK_GROW;
    }
    lex->indent_level[lex->num_indent_level++] = (uint16_t)indent;
}
// Relies on the stack never being empty. The bottom entry 0 stays, because the popping loop runs
// only while the indentation is smaller than the top.
static size_t indent_top(const hv_lexer_t *lex) { return lex->indent_level[lex->num_indent_level - 1]; }
static void indent_pop(hv_lexer_t *lex) { lex->num_indent_level -= 1; }

// Skips spaces, comments and line continuations; with stop_at_newline, stops at a newline outside
// brackets and answers true.
static bool skip_whitespace(hv_lexer_t *lex, bool stop_at_newline) {
    while (!is_end(lex)) {
        if (is_physical_newline(lex)) {
            // Inside brackets a newline is plain white space, even when the caller asked to stop.
            // This lets an expression, or a run of adjacent literals, spread over lines.
            if (stop_at_newline && lex->nested_bracket_level == 0) {
                return true;
            }
            next_char(lex);
        } else if (unichar_is_space(lex->chr0)) {
            next_char(lex);
        } else if (is_char(lex, '#')) {
            next_char(lex);
            // Stops in front of the newline, so that the outer loop applies the same stopping rule
            // to it as to a bare one.
            while (!is_end(lex) && !is_physical_newline(lex)) {
                next_char(lex);
            }
        } else if (is_char(lex, '\\') && is_char_following(lex, '\n')) {
            next_char(lex);
            next_char(lex);
        } else {
            break;
        }
    }
    return false;
}

// ---- Strings ----

static void vstr_add_utf8(vstr_t *vstr, uint32_t c) {
    if (c < 0x80) {
        vstr_add_byte(vstr, (uint8_t)c);
    } else if (c < 0x800) {
        vstr_add_byte(vstr, (uint8_t)(0xC0 | (c >> 6)));
        vstr_add_byte(vstr, (uint8_t)(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        vstr_add_byte(vstr, (uint8_t)(0xE0 | (c >> 12)));
        vstr_add_byte(vstr, (uint8_t)(0x80 | ((c >> 6) & 0x3F)));
        vstr_add_byte(vstr, (uint8_t)(0x80 | (c & 0x3F)));
    } else {
        vstr_add_byte(vstr, (uint8_t)(0xF0 | (c >> 18)));
        vstr_add_byte(vstr, (uint8_t)(0x80 | ((c >> 12) & 0x3F)));
        vstr_add_byte(vstr, (uint8_t)(0x80 | ((c >> 6) & 0x3F)));
        vstr_add_byte(vstr, (uint8_t)(0x80 | (c & 0x3F)));
    }
}

// Reads `n` hex digits following chr0 into *value, leaving chr0 on the last one read. False when fewer
// follow.
static bool get_hex(hv_lexer_t *lex, size_t n, uint32_t *value) {
    uint32_t v = 0;
    for (size_t i = 0; i < n; i++) {
        // Looks ahead at chr1 instead of consuming, so a closing quote after too few digits stays
        // unread. For '\x4' the scan stops on the 4 and the literal still ends at its quote.
        if (!unichar_is_xdigit(lex->chr1)) {
            return false;
        }
        next_char(lex);
        v = (v << 4) | unichar_xdigit_value(lex->chr0);
    }
    *value = v;
    return true;
}

// The escape whose backslash is chr0; leaves chr0 on the last character of the escape.
static void parse_escape(hv_lexer_t *lex, bool is_bytes) {
    next_char(lex);
    hv_unichar_t c = lex->chr0;
    uint32_t value;
    switch (c) {
        case HV_READER_EOF:
            return;  // the literal is unterminated; the caller notices
        case '\n':
            return;  // line continuation inside the literal
        case '\\':
        case '\'':
        case '"':
            vstr_add_byte(&lex->vstr, (uint8_t)c);
            return;
        case 'a':
            value = 7;
            break;
        case 'b':
            value = 8;
            break;
        case 'f':
            value = 12;
            break;
        case 'n':
            value = 10;
            break;
        case 'r':
            value = 13;
            break;
        case 't':
            value = 9;
            break;
        case 'v':
            value = 11;
            break;
        case 'x':
        case 'u':
        case 'U': {
            if (is_bytes && c != 'x') {
                vstr_add_byte(&lex->vstr, '\\');
                vstr_add_byte(&lex->vstr, (uint8_t)c);
                return;
            }
            size_t n = c == 'x' ? 2 : c == 'u' ? 4 : 8;
            if (!get_hex(lex, n, &value)) {
                lex->tok_kind = HV_TOKEN_INVALID;
                return;
            }
            break;
        }
        case 'N':
            hv_raise_NotImplementedError(HV_ERROR_TEXT("unicode name escapes"));
        default:
            if (c >= '0' && c <= '7') {
                value = c - '0';
                // At most three octal digits in all: '\101' goes 1, 8, 65, which is 'A'. The
                // digits can reach 0777 = 511, so the range check below matters for bytes.
                for (int i = 0; i < 2 && lex->chr1 >= '0' && lex->chr1 <= '7'; i++) {
                    next_char(lex);
                    value = value * 8 + (lex->chr0 - '0');
                }
                break;
            }
            // Not an escape: both characters stay.
            vstr_add_byte(&lex->vstr, '\\');
            vstr_add_byte(&lex->vstr, (uint8_t)c);
            return;
    }
    // The one range check for all numeric escapes. In a string the value is a code point, so
    // '\xe9' becomes the two UTF-8 bytes C3 A9; in bytes the same escape adds the single byte E9.
    if (value >= 0x110000 || (is_bytes && value > 0xFF)) {
        lex->tok_kind = HV_TOKEN_INVALID;
    } else if (is_bytes) {
        vstr_add_byte(&lex->vstr, (uint8_t)value);
    } else {
        vstr_add_utf8(&lex->vstr, value);
    }
}

// An f-string replacement field starting at the `{` in chr0 (not `{{`). Copies the expression into
// fstring_args as "(expr)," and puts `{` (after the field text for the `x=` form) into the string; leaves
// chr0 on the conversion, format spec or closing brace, which stay in the string for format().
static void parse_fstring_field(hv_lexer_t *lex) {
    vstr_add_byte(&lex->fstring_args, '(');
    size_t start = lex->fstring_args.len;
    next_char(lex);
    int depth = 0;
    while (!is_end(lex)) {
        hv_unichar_t c = lex->chr0;
        // The field ends only outside square brackets and braces, so the colon in a[1:2] stays
        // part of the expression.
        if (depth == 0) {
            if (c == ':' || c == '}') {
                break;
            }
            // The character after the letter is checked as well, so that `!` counts as a
            // conversion only in forms such as `!r}` or `!s:`. The `!=` in x!=y stays in the
            // expression.
            if (c == '!' && (lex->chr1 == 'r' || lex->chr1 == 's') && (lex->chr2 == ':' || lex->chr2 == '}')) {
                break;
            }
        }
        if (c == '[' || c == '{') {
            depth += 1;
        } else if (c == ']' || c == '}') {
            depth -= 1;
        }
        vstr_add_byte(&lex->fstring_args, (uint8_t)c);
        next_char(lex);
    }
    size_t len = lex->fstring_args.len - start;
    // For {y=} the copied text is "y=": it goes into the string whole, then the last byte is cut
    // from the arguments. The results are "y={" in the string and "(y)," in the arguments, and the
    // caller adds the closing brace.
    if (len > 0 && lex->fstring_args.buf[lex->fstring_args.len - 1] == '=') {
        vstr_add_strn(&lex->vstr, lex->fstring_args.buf + start, len);
        vstr_cut_tail_bytes(&lex->fstring_args, 1);
    }
    // The parentheses keep an expression with commas together as one argument, and the comma
    // separates it from the next field's.
    vstr_add_byte(&lex->fstring_args, ')');
    vstr_add_byte(&lex->fstring_args, ',');
    vstr_add_byte(&lex->vstr, '{');
}

// Whether a string or bytes literal starts at chr0.
static bool is_string_or_bytes(const hv_lexer_t *lex) {
    hv_unichar_t c0 = lex->chr0, c1 = lex->chr1, c2 = lex->chr2;
    if (c0 == '\'' || c0 == '"') {
        return true;
    }
    bool q1 = c1 == '\'' || c1 == '"';
    bool q2 = c2 == '\'' || c2 == '"';
    if ((c0 == 'b' || c0 == 'r' || c0 == 'u' || c0 == 'f') && q1) {
        return true;
    }
    if (q2
        && ((c0 == 'b' && c1 == 'r') || (c0 == 'f' && c1 == 'r') || (c0 == 'r' && c1 == 'b')
            || (c0 == 'r' && c1 == 'f'))) {
        return true;
    }
    return false;
}

// One literal or several adjacent ones of the same kind, joined into one token.
static void parse_string_literals(hv_lexer_t *lex) {
    lex->tok_kind = HV_TOKEN_END;  // no literal read yet
    do {
        bool is_raw = false, is_bytes = false, is_fstring = false;
        size_t n_prefix = 0;
        hv_unichar_t c0 = lex->chr0;
        if (c0 != '\'' && c0 != '"') {
            hv_unichar_t c1 = lex->chr1;
            // The caller has established that a literal starts here, so if chr1 is not a quote
            // there must be two prefix letters.
            n_prefix = (c1 == '\'' || c1 == '"') ? 1 : 2;
            for (size_t i = 0; i < n_prefix; i++) {
                hv_unichar_t p = i == 0 ? c0 : c1;
                is_raw |= p == 'r';
                is_bytes |= p == 'b';
                is_fstring |= p == 'f';
            }
        }
        hv_token_kind_t kind = is_bytes ? HV_TOKEN_BYTES : HV_TOKEN_STRING;
        // Strings and bytes are not joined. For 'a' b'c' the loop leaves before consuming the b,
        // and the next call lexes the bytes literal as its own token.
        if (lex->tok_kind != HV_TOKEN_END && lex->tok_kind != kind) {
            break;  // the next token starts at this literal
        }
        lex->tok_kind = kind;
        for (size_t i = 0; i < n_prefix; i++) {
            next_char(lex);
        }

        hv_unichar_t quote_char = lex->chr0;
        size_t num_quotes = 1;
        // Two more equal quotes mean a triple-quoted literal. An empty '' followed by something
        // else keeps num_quotes at 1, and its second quote is then read as the closing one.
        if (is_char_following(lex, quote_char) && is_char_following_following(lex, quote_char)) {
            num_quotes = 3;
            next_char(lex);
            next_char(lex);
        }
        next_char(lex);

        // Written only for the first f-string of a joined run; later ones add their arguments to
        // the same call. An f-string without fields still gets the call, as .format().
        if (is_fstring && lex->fstring_args.len == 0) {
            vstr_add_str(&lex->fstring_args, ".format(");
        }

        size_t n_closing = 0;
        // A newline ends a literal with single quotes but is ordinary content in a triple-quoted
        // one.
        while (!is_end(lex) && (num_quotes > 1 || !is_physical_newline(lex)) && n_closing < num_quotes) {
            if (is_char(lex, quote_char)) {
                n_closing += 1;
                // Quotes are stored before it is known whether they close the literal, and the
                // closing ones are cut off after the loop. In '''a'b''' the quote after a is
                // stored, b resets the count, and the final cut of 3 leaves a'b.
                vstr_add_byte(&lex->vstr, (uint8_t)lex->chr0);
            } else {
                n_closing = 0;
                if (is_fstring && is_char(lex, '{')) {
                    // Both braces stay doubled in the text, because str.format turns them into
                    // one. The step here plus the one at the loop's end pass over the pair.
                    if (is_char_following(lex, '{')) {
                        vstr_add_str(&lex->vstr, "{{");
                        next_char(lex);
                    } else {
                        parse_fstring_field(lex);
                        continue;  // chr0 is the character after the expression
                    }
                } else if (is_char(lex, '\\')) {
                    // A raw literal keeps the backslash and the character after it, whatever it
                    // is. So in r'\'' the middle quote is content and does not count towards
                    // closing.
                    if (is_raw) {
                        vstr_add_byte(&lex->vstr, '\\');
                        next_char(lex);
                        if (is_end(lex)) {
                            break;
                        }
                        vstr_add_byte(&lex->vstr, (uint8_t)lex->chr0);
                    } else {
                        parse_escape(lex, is_bytes);
                        if (is_end(lex)) {
                            break;
                        }
                    }
                } else {
                    vstr_add_byte(&lex->vstr, (uint8_t)lex->chr0);
                }
            }
            next_char(lex);
        }

        // Comes after the loop so that an unterminated literal is reported as such even if an
        // escape had already set INVALID.
        if (n_closing < num_quotes) {
            lex->tok_kind = HV_TOKEN_LONELY_STRING_OPEN;
        }
        vstr_cut_tail_bytes(&lex->vstr, n_closing);
        if (lex->tok_kind != HV_TOKEN_STRING && lex->tok_kind != HV_TOKEN_BYTES) {
            return;  // an error token; do not join further
        }

        // Stops at a newline outside brackets, so literals on separate lines join only inside
        // brackets or after a backslash continuation.
        skip_whitespace(lex, true);
    } while (is_string_or_bytes(lex));
}

// ---- Keywords and operators ----

// Byte-wise ascending; entry i is token kind HV_TOKEN_KW_FALSE + i.
static const char *const tok_kw[] = {"False", "None", "True", "__debug__", "and", "as", "assert", "async", "await",
    "break", "class", "continue", "def", "del", "elif", "else", "except", "finally", "for", "from", "global", "if",
    "import", "in", "is", "lambda", "nonlocal", "not", "or", "pass", "raise", "return", "try", "while", "with",
    "yield"};
// Matches the enum, where the keywords run from 14 to 49: 49 - 14 + 1 = 36. A missing entry is
// caught here, but a wrong order is not.
static_assert(HV_ARRAY_SIZE(tok_kw) == 36, "36 keywords");

// A plain character starts an entry; `e` + char: an optional last character; `c` + char: an optional
// character after which the token may go on. The final `!` and `.` are handled in code.
static const char tok_enc[] = "()[]{},;~:e=<e=c<e=>e=c>e=*e=c*e=+e=-e=e>&e=|e=/e=c/e=%e=^e=@e==e=!.";

// One kind per token the encoded string can end in. Keep in the order of tok_enc.
static const uint8_t tok_enc_kind[] = {HV_TOKEN_DEL_PAREN_OPEN, HV_TOKEN_DEL_PAREN_CLOSE, HV_TOKEN_DEL_BRACKET_OPEN,
    HV_TOKEN_DEL_BRACKET_CLOSE, HV_TOKEN_DEL_BRACE_OPEN, HV_TOKEN_DEL_BRACE_CLOSE, HV_TOKEN_DEL_COMMA,
    HV_TOKEN_DEL_SEMICOLON, HV_TOKEN_OP_TILDE, HV_TOKEN_DEL_COLON, HV_TOKEN_OP_ASSIGN, HV_TOKEN_OP_LESS,
    HV_TOKEN_OP_LESS_EQUAL, HV_TOKEN_OP_DBL_LESS, HV_TOKEN_DEL_DBL_LESS_EQUAL, HV_TOKEN_OP_MORE, HV_TOKEN_OP_MORE_EQUAL,
    HV_TOKEN_OP_DBL_MORE, HV_TOKEN_DEL_DBL_MORE_EQUAL, HV_TOKEN_OP_STAR, HV_TOKEN_DEL_STAR_EQUAL, HV_TOKEN_OP_DBL_STAR,
    HV_TOKEN_DEL_DBL_STAR_EQUAL, HV_TOKEN_OP_PLUS, HV_TOKEN_DEL_PLUS_EQUAL, HV_TOKEN_OP_MINUS, HV_TOKEN_DEL_MINUS_EQUAL,
    HV_TOKEN_DEL_MINUS_MORE, HV_TOKEN_OP_AMPERSAND, HV_TOKEN_DEL_AMPERSAND_EQUAL, HV_TOKEN_OP_PIPE,
    HV_TOKEN_DEL_PIPE_EQUAL, HV_TOKEN_OP_SLASH, HV_TOKEN_DEL_SLASH_EQUAL, HV_TOKEN_OP_DBL_SLASH,
    HV_TOKEN_DEL_DBL_SLASH_EQUAL, HV_TOKEN_OP_PERCENT, HV_TOKEN_DEL_PERCENT_EQUAL, HV_TOKEN_OP_CARET,
    HV_TOKEN_DEL_CARET_EQUAL, HV_TOKEN_OP_AT, HV_TOKEN_DEL_AT_EQUAL, HV_TOKEN_DEL_EQUAL, HV_TOKEN_OP_DBL_EQUAL};
// The final `!` and `.` have no entry, so the highest index used is 43, for `==`. Adding an
// operator means changing tok_enc and this table at the same position.
static_assert(HV_ARRAY_SIZE(tok_enc_kind) == 44, "one kind per encoded token");

// Finds the entry for the first character, then follows its optional characters for the longest
// match. tok_enc_index counts the tokens passed on the way and so selects the kind. For `<<=`: `<`
// is 11, `e=` fails at 12, `c<` matches at 13, and the next `e=` matches at 14, DBL_LESS_EQUAL.
static void lex_operator(hv_lexer_t *lex) {
    const char *t = tok_enc;
    size_t tok_enc_index = 0;
    // The markers `e` and `c` can't be mistaken for input, since letters are taken as names before
    // this is called. Each marker and its character are skipped as a pair but still count as one
    // token.
    for (; *t != 0 && !is_char(lex, (uint8_t)*t); t += 1) {
        if (*t == 'e' || *t == 'c') {
            t += 1;
        }
        tok_enc_index += 1;
    }
    next_char(lex);

    if (*t == 0) {
        lex->tok_kind = HV_TOKEN_INVALID;
    } else if (*t == '!') {
        if (is_char(lex, '=')) {
            next_char(lex);
            lex->tok_kind = HV_TOKEN_OP_NOT_EQUAL;
        } else {
            lex->tok_kind = HV_TOKEN_INVALID;
        }
    } else if (*t == '.') {
        // All three dots are needed at once; two dots alone come out as two separate PERIOD
        // tokens.
        if (is_char(lex, '.') && is_char_following(lex, '.')) {
            next_char(lex);
            next_char(lex);
            lex->tok_kind = HV_TOKEN_ELLIPSIS;
        } else {
            lex->tok_kind = HV_TOKEN_DEL_PERIOD;
        }
    } else {
        t += 1;
        // t_index counts the options tried, tok_enc_index the last one matched. Keeping them apart
        // lets `->` pass over the failed `e=` and still leaves plain `-` at its own index.
        size_t t_index = tok_enc_index;
        while (*t == 'c' || *t == 'e') {
            t_index += 1;
            if (is_char(lex, (uint8_t)t[1])) {
                next_char(lex);
                tok_enc_index = t_index;
                if (*t == 'e') {
                    break;
                }
            } else if (*t == 'c') {
                break;
            }
            t += 2;
        }
        lex->tok_kind = (hv_token_kind_t)tok_enc_kind[tok_enc_index];
        // The three bracket types share one counter, whose use is to make skip_whitespace pass
        // over newlines. Whether opening and closing types match is not checked here.
        if (lex->tok_kind == HV_TOKEN_DEL_PAREN_OPEN || lex->tok_kind == HV_TOKEN_DEL_BRACKET_OPEN
            || lex->tok_kind == HV_TOKEN_DEL_BRACE_OPEN) {
            lex->nested_bracket_level += 1;
        } else if (lex->tok_kind == HV_TOKEN_DEL_PAREN_CLOSE || lex->tok_kind == HV_TOKEN_DEL_BRACKET_CLOSE
                   || lex->tok_kind == HV_TOKEN_DEL_BRACE_CLOSE) {
            lex->nested_bracket_level -= 1;
        }
    }
}

// Only gathers text and picks a kind; it does not check that the digits fit the base. Letters are
// taken along, so 12ab becomes one INTEGER token with that text.
static void lex_number(hv_lexer_t *lex) {
    bool forced_integer = false;
    if (is_char(lex, '.')) {
        lex->tok_kind = HV_TOKEN_FLOAT_OR_IMAG;
    } else {
        lex->tok_kind = HV_TOKEN_INTEGER;
        hv_unichar_t c1 = lex->chr1 | 0x20;
        // With a base prefix, e is a digit and not an exponent: 0x1e stays an INTEGER, and in
        // 0x1e+2 the plus is left for the next token.
        if (is_char(lex, '0') && (c1 == 'b' || c1 == 'o' || c1 == 'x')) {
            forced_integer = true;
        }
    }
    vstr_add_byte(&lex->vstr, (uint8_t)lex->chr0);
    next_char(lex);
    for (;;) {
        hv_unichar_t c = lex->chr0;
        if (!forced_integer && (c == 'e' || c == 'E')) {
            lex->tok_kind = HV_TOKEN_FLOAT_OR_IMAG;
            vstr_add_byte(&lex->vstr, 'e');
            next_char(lex);
            // A sign belongs to the number only directly after an exponent, so 1e-5 is one token
            // and 1-5 is three.
            if (is_char_or(lex, '+', '-')) {
                vstr_add_byte(&lex->vstr, (uint8_t)lex->chr0);
                next_char(lex);
            }
        } else if (unichar_is_alpha(c) || unichar_is_digit(c) || c == '.') {
            if (c == '.' || c == 'j' || c == 'J') {
                lex->tok_kind = HV_TOKEN_FLOAT_OR_IMAG;
            }
            vstr_add_byte(&lex->vstr, (uint8_t)c);
            next_char(lex);
        } else if (c == '_') {
            next_char(lex);
        } else {
            break;
        }
    }
}

// ---- Tokens ----

void hv_lexer_to_next(hv_lexer_t *lex) {
    if (lex->fstring_args.len != 0 && lex->fstring_args_idx == 0) {
        // The previous token ended an f-string: feed its argument text through the window next.
        vstr_add_byte(&lex->fstring_args, ')');
        lex->chr0_saved = lex->chr0;
        lex->chr1_saved = lex->chr1;
        lex->chr2_saved = lex->chr2;
        // Loading three bytes directly is within bounds: the text holds at least ".format(" and
        // ")", 9 bytes.
        lex->chr0 = (uint8_t)lex->fstring_args.buf[0];
        lex->chr1 = (uint8_t)lex->fstring_args.buf[1];
        lex->chr2 = (uint8_t)lex->fstring_args.buf[2];
        lex->fstring_args_idx = 3;
    }

    vstr_reset(&lex->vstr);
    bool had_physical_newline = skip_whitespace(lex, true);
    // Taken before the case split, so a NEWLINE token carries the position of the newline itself,
    // not of the line that follows.
    lex->tok_line = lex->line;
    lex->tok_column = lex->column;

    if (lex->emit_dent < 0) {
        lex->tok_kind = HV_TOKEN_DEDENT;
        lex->emit_dent += 1;
    } else if (lex->emit_dent > 0) {
        lex->tok_kind = HV_TOKEN_INDENT;
        lex->emit_dent -= 1;
    } else if (had_physical_newline) {
        // Runs on over blank and comment lines to the next real character, so they produce no
        // tokens of their own and do not affect the indentation.
        skip_whitespace(lex, false);
        lex->tok_kind = HV_TOKEN_NEWLINE;
        // Columns start at 1, so four leading spaces put chr0 in column 5 and give 4. At the end
        // of input the column is back at 1, which gives 0 and closes all open blocks before END.
        size_t num_spaces = lex->column - 1;
        if (num_spaces == indent_top(lex)) {
            // same block
        } else if (num_spaces > indent_top(lex)) {
            indent_push(lex, num_spaces);
            // Only recorded here: this call returns NEWLINE and the following calls pay out the
            // INDENT or DEDENTs. emit_dent is 0 whenever this branch is reached.
            lex->emit_dent += 1;
        } else {
            while (num_spaces < indent_top(lex)) {
                indent_pop(lex);
                lex->emit_dent -= 1;
            }
            // A dedent must land on an indentation still on the stack. With 0 and 8 stacked, a
            // line indented by 4 pops the 8 and finds 0, which is a mismatch.
            if (num_spaces != indent_top(lex)) {
                lex->tok_kind = HV_TOKEN_DEDENT_MISMATCH;
            }
        }
    } else if (is_end(lex)) {
        lex->tok_kind = HV_TOKEN_END;
    } else if (is_string_or_bytes(lex)) {
        parse_string_literals(lex);
    } else if (is_head_of_identifier(lex)) {
        lex->tok_kind = HV_TOKEN_NAME;
        while (!is_end(lex) && is_tail_of_identifier(lex)) {
            vstr_add_byte(&lex->vstr, (uint8_t)lex->chr0);
            next_char(lex);
        }
        const char *s = vstr_null_terminated_str(&lex->vstr);
        for (size_t i = 0; i < HV_ARRAY_SIZE(tok_kw); i++) {
            int cmp = strcmp(s, tok_kw[i]);
            if (cmp == 0) {
                lex->tok_kind = (hv_token_kind_t)(HV_TOKEN_KW_FALSE + i);
                if (lex->tok_kind == HV_TOKEN_KW___DEBUG__) {
                    lex->tok_kind = HV_TOKEN_KW_TRUE;
                }
                break;
            } else if (cmp < 0) {
                break;  // the table is sorted: no later entry can match
            }
        }
    } else if (unichar_is_digit(lex->chr0) || (is_char(lex, '.') && unichar_is_digit(lex->chr1))) {
        lex_number(lex);
    } else {
        lex_operator(lex);
    }
}

hv_lexer_t *hv_lexer_new(qstr src_name, hv_reader_t reader) {
    hv_lexer_t *lex = m_new_obj(hv_lexer_t);
    lex->source_name = src_name;
    lex->reader = reader;
    lex->line = 1;
    // Three steps of +1 from -2 wrap to 1. This relies on the window starting as zeros, since
    // next_char would treat a newline or tab in chr0 differently.
    lex->column = (size_t)-2;  // the three priming reads advance it to 1
    lex->emit_dent = 0;
    lex->nested_bracket_level = 0;
    lex->alloc_indent_level = INDENT_STACK_INITIAL;
    lex->num_indent_level = 1;
    lex->indent_level = m_new(uint16_t, INDENT_STACK_INITIAL);
    lex->indent_level[0] = 0;
    vstr_init(&lex->vstr, 32);
    vstr_init(&lex->fstring_args, 0);
    lex->fstring_args_idx = 0;
    lex->chr0 = lex->chr1 = lex->chr2 = 0;
    next_char(lex);
    next_char(lex);
    next_char(lex);

    hv_lexer_to_next(lex);
    // A first token not in column 1 becomes INDENT so that the parser reports "unexpected indent".
    if (lex->tok_kind != HV_TOKEN_NEWLINE && lex->tok_column != 1) {
        lex->tok_kind = HV_TOKEN_INDENT;
    }
    return lex;
}

hv_lexer_t *hv_lexer_new_from_str_len(qstr src_name, const char *str, size_t len, size_t free_len) {
    hv_reader_t reader;
    hv_reader_new_mem(&reader, (const uint8_t *)str, len, free_len);
    return hv_lexer_new(src_name, reader);
}

// Closes the reader that hv_lexer_new took over, so the caller must not close it again. The indent
// stack is released with its allocated size, not with the number of levels in use.
void hv_lexer_free(hv_lexer_t *lex) {
    if (lex == nullptr) {
        return;
    }
    lex->reader.close(lex->reader.data);
    vstr_clear(&lex->vstr);
    vstr_clear(&lex->fstring_args);
    m_del(uint16_t, lex->indent_level, lex->alloc_indent_level);
    m_del_obj(hv_lexer_t, lex);
}
