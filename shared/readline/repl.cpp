// The REPL's questions about typed text: statement continuation and name completion (see repl.h).
#include "shared/readline/repl.h"

#include <string.h>

namespace {

bool is_ident_char(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_'
           || (unsigned char)c >= 0x80;
}

// Whether `text` begins with the word `word` (followed by a character no identifier has, or the end).
bool starts_with_word(const char *text, const char *word) {
    size_t n = strlen(word);
    return strncmp(text, word, n) == 0 && !is_ident_char(text[n]);
}

bool starts_compound_statement(const char *text) {
    static const char *const keywords[] = {"if", "while", "for", "try", "with", "def", "class", "async"};
    if (text[0] == '@') {
        return true;
    }
    for (const char *k : keywords) {
        if (starts_with_word(text, k)) {
            return true;
        }
    }
    return false;
}

}  // namespace

bool hv_repl_continue_with_input(const char *text) {
    if (text[0] == 0) {
        return false;
    }
    enum { NONE, SINGLE, DOUBLE, TRIPLE_SINGLE, TRIPLE_DOUBLE } in = NONE;
    int paren = 0, bracket = 0, brace = 0;
    for (const char *p = text; *p != 0; ++p) {
        char c = *p;
        if (in == NONE) {
            if (c == '\'' || c == '"') {
                bool triple = p[1] == c && p[2] == c;
                if (triple) {
                    in = c == '\'' ? TRIPLE_SINGLE : TRIPLE_DOUBLE;
                    p += 2;
                } else {
                    in = c == '\'' ? SINGLE : DOUBLE;
                }
            } else if (c == '#') {
                // A comment runs to the end of its line; quotes and brackets in it count for nothing.
                while (p[1] != 0 && p[1] != '\n') {
                    ++p;
                }
            } else if (c == '(') {
                ++paren;
            } else if (c == ')') {
                --paren;
            } else if (c == '[') {
                ++bracket;
            } else if (c == ']') {
                --bracket;
            } else if (c == '{') {
                ++brace;
            } else if (c == '}') {
                --brace;
            }
            continue;
        }
        if (c == '\\' && (p[1] == '\'' || p[1] == '"' || p[1] == '\\')) {
            ++p;
            continue;
        }
        char quote = in == SINGLE || in == TRIPLE_SINGLE ? '\'' : '"';
        if (in == SINGLE || in == DOUBLE) {
            if (c == quote || c == '\n') {
                in = NONE;  // a one-quote string ends at its quote, and at the latest with its line
            }
        } else if (c == quote && p[1] == quote && p[2] == quote) {
            in = NONE;
            p += 2;
        }
    }
    if (in == TRIPLE_SINGLE || in == TRIPLE_DOUBLE) {
        return true;
    }
    if (paren > 0 || bracket > 0 || brace > 0) {
        return true;
    }
    size_t len = strlen(text);
    if (text[len - 1] == '\\') {
        return true;
    }
    return starts_compound_statement(text) && text[len - 1] != '\n';
}

namespace {

bool is_word_char(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '.';
}

constexpr size_t LIST_COLUMN = 16;
constexpr size_t LIST_LINE = 64;

void print_spaces(const hv_print_t *print, size_t n) {
    static const char spaces[] = "                                ";
    while (n > 0) {
        size_t k = n < sizeof spaces - 1 ? n : sizeof spaces - 1;
        print->print_strn(print->data, spaces, k);
        n -= k;
    }
}

// Candidates in columns: 16-character slots, at most 64 characters a line, at least 2 blanks between
// words; a word that does not fit starts the next line. Starts with a line feed and ends with one.
void print_candidates(const hv_repl_names_t *names, hv_obj_t obj, const char *prefix, size_t prefix_len, bool is_import,
    const hv_print_t *print) {
    size_t line_len = LIST_LINE;  // the first word starts a new line
    size_t count = names->count();
    for (size_t i = 0; i < count; ++i) {
        size_t d_len;
        const char *d = names->name(i, &d_len);
        if (d == nullptr || d_len < prefix_len || strncmp(d, prefix, prefix_len) != 0
            || (prefix_len == 0 && d[0] == '_') || !names->exists(obj, d, d_len, is_import)) {
            continue;
        }
        size_t gap = LIST_COLUMN - line_len % LIST_COLUMN;
        if (gap < 2) {
            gap += LIST_COLUMN;
        }
        if (line_len + gap + d_len <= LIST_LINE) {
            print_spaces(print, gap);
            print->print_strn(print->data, d, d_len);
            line_len += gap + d_len;
        } else {
            hv_printf(print, "\n%.*s", (int)d_len, d);
            line_len = d_len;
        }
    }
    hv_print_str(print, "\n");
}

}  // namespace

size_t hv_repl_autocomplete_with(
    const hv_repl_names_t *names, const char *str, size_t len, const hv_print_t *print, const char **compl_str) {
    // The trailing word: letters, digits, "_" and ".".
    const char *end = str + len;
    const char *word = end;
    while (word > str && is_word_char(word[-1])) {
        --word;
    }
    // Walk the dotted prefix from the top level.
    hv_obj_t obj = HV_OBJ_NULL;
    const char *part = word;
    for (const char *dot; (dot = (const char *)memchr(part, '.', (size_t)(end - part))) != nullptr; part = dot + 1) {
        obj = names->lookup(obj, part, (size_t)(dot - part));
        if (obj == HV_OBJ_NULL) {
            return 0;
        }
    }
    const char *prefix = part;
    size_t prefix_len = (size_t)(end - part);
    bool is_import = len >= 7 && strncmp(str, "import ", 7) == 0;

    // Matching names in number order: the first one and the length all of them share.
    const char *match = nullptr;
    size_t match_len = 0;
    size_t n_match = 0;
    size_t count = names->count();
    for (size_t i = 0; i < count; ++i) {
        size_t d_len;
        const char *d = names->name(i, &d_len);
        if (d == nullptr || d_len < prefix_len || strncmp(d, prefix, prefix_len) != 0) {
            continue;
        }
        if (prefix_len == 0 && d[0] == '_') {
            continue;
        }
        if (!names->exists(obj, d, d_len, is_import)) {
            continue;
        }
        if (match == nullptr) {
            match = d;
            match_len = d_len;
        } else {
            size_t common = prefix_len;
            while (common < match_len && common < d_len && match[common] == d[common]) {
                ++common;
            }
            match_len = common;
        }
        ++n_match;
    }

    if (n_match == 0) {
        // A start of "import" completes to the statement's keyword.
        static const char import_str[] = "import ";
        if (len >= 1 && len < 7 && strncmp(str, import_str, len) == 0) {
            *compl_str = import_str + len;
            return 7 - len;
        }
        return 0;
    }
    if (n_match == 1 || match_len > prefix_len) {
        *compl_str = match + prefix_len;
        return match_len - prefix_len;
    }
    print_candidates(names, obj, prefix, prefix_len, is_import, print);
    return (size_t)-1;
}
