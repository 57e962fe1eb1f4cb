// The lexer: Python source text, one byte at a time from a reader, to a stream of tokens for the parser.
//
// It keeps a three-character window (chr0 is the current character), tracks line and column (both from 1,
// tab stops every 8 columns), makes INDENT/DEDENT/NEWLINE tokens from leading white space, joins adjacent
// string literals into one token and rewrites f-strings into a call of str.format: f'a{x!r}b{y=}' becomes
// the string 'a{!r}by={}' followed by the tokens of .format((x),(y),). Malformed input gives error tokens
// (INVALID, DEDENT_MISMATCH, LONELY_STRING_OPEN) that the parser turns into exceptions; the only exception the
// lexer raises itself is NotImplementedError for \N{...} escapes (and MemoryError from the heap).
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "py/hvprint.h"
#include "py/qstr.h"
#include "py/reader.h"

// Token kinds. The order matters: the parser's rule tables name them by number, and the compiler maps
// comparison, binary and augmented-assignment tokens to runtime operators by subtracting a base.
typedef enum : uint8_t {
    HV_TOKEN_END,  // 0
    HV_TOKEN_INVALID,
    HV_TOKEN_DEDENT_MISMATCH,
    HV_TOKEN_LONELY_STRING_OPEN,
    HV_TOKEN_MALFORMED_FSTRING,  // never produced by this lexer
    HV_TOKEN_NEWLINE,            // 5
    HV_TOKEN_INDENT,
    HV_TOKEN_DEDENT,
    HV_TOKEN_NAME,
    HV_TOKEN_INTEGER,
    HV_TOKEN_FLOAT_OR_IMAG,  // 10
    HV_TOKEN_STRING,
    HV_TOKEN_BYTES,
    HV_TOKEN_ELLIPSIS,

    HV_TOKEN_KW_FALSE,  // 14, keywords in the order of the keyword table
    HV_TOKEN_KW_NONE,
    HV_TOKEN_KW_TRUE,
    HV_TOKEN_KW___DEBUG__,  // never produced: __debug__ lexes as True
    HV_TOKEN_KW_AND,
    HV_TOKEN_KW_AS,
    HV_TOKEN_KW_ASSERT,
    HV_TOKEN_KW_ASYNC,
    HV_TOKEN_KW_AWAIT,
    HV_TOKEN_KW_BREAK,
    HV_TOKEN_KW_CLASS,
    HV_TOKEN_KW_CONTINUE,
    HV_TOKEN_KW_DEF,
    HV_TOKEN_KW_DEL,
    HV_TOKEN_KW_ELIF,
    HV_TOKEN_KW_ELSE,
    HV_TOKEN_KW_EXCEPT,
    HV_TOKEN_KW_FINALLY,
    HV_TOKEN_KW_FOR,
    HV_TOKEN_KW_FROM,
    HV_TOKEN_KW_GLOBAL,
    HV_TOKEN_KW_IF,
    HV_TOKEN_KW_IMPORT,
    HV_TOKEN_KW_IN,
    HV_TOKEN_KW_IS,
    HV_TOKEN_KW_LAMBDA,
    HV_TOKEN_KW_NONLOCAL,
    HV_TOKEN_KW_NOT,
    HV_TOKEN_KW_OR,
    HV_TOKEN_KW_PASS,
    HV_TOKEN_KW_RAISE,
    HV_TOKEN_KW_RETURN,
    HV_TOKEN_KW_TRY,
    HV_TOKEN_KW_WHILE,
    HV_TOKEN_KW_WITH,
    HV_TOKEN_KW_YIELD,  // 49

    HV_TOKEN_OP_ASSIGN,  // 50 :=
    HV_TOKEN_OP_TILDE,
    HV_TOKEN_OP_LESS,  // 52: comparisons, in the runtime's operator order
    HV_TOKEN_OP_MORE,
    HV_TOKEN_OP_DBL_EQUAL,
    HV_TOKEN_OP_LESS_EQUAL,
    HV_TOKEN_OP_MORE_EQUAL,
    HV_TOKEN_OP_NOT_EQUAL,
    HV_TOKEN_OP_PIPE,  // 58: binary operators, kind - 36 = runtime operator
    HV_TOKEN_OP_CARET,
    HV_TOKEN_OP_AMPERSAND,
    HV_TOKEN_OP_DBL_LESS,
    HV_TOKEN_OP_DBL_MORE,
    HV_TOKEN_OP_PLUS,
    HV_TOKEN_OP_MINUS,
    HV_TOKEN_OP_STAR,
    HV_TOKEN_OP_AT,
    HV_TOKEN_OP_DBL_SLASH,
    HV_TOKEN_OP_SLASH,
    HV_TOKEN_OP_PERCENT,
    HV_TOKEN_OP_DBL_STAR,  // 70

    HV_TOKEN_DEL_PIPE_EQUAL,  // 71: augmented assignments, kind - 62 = in-place runtime operator
    HV_TOKEN_DEL_CARET_EQUAL,
    HV_TOKEN_DEL_AMPERSAND_EQUAL,
    HV_TOKEN_DEL_DBL_LESS_EQUAL,
    HV_TOKEN_DEL_DBL_MORE_EQUAL,
    HV_TOKEN_DEL_PLUS_EQUAL,
    HV_TOKEN_DEL_MINUS_EQUAL,
    HV_TOKEN_DEL_STAR_EQUAL,
    HV_TOKEN_DEL_AT_EQUAL,
    HV_TOKEN_DEL_DBL_SLASH_EQUAL,
    HV_TOKEN_DEL_SLASH_EQUAL,
    HV_TOKEN_DEL_PERCENT_EQUAL,
    HV_TOKEN_DEL_DBL_STAR_EQUAL,  // 83
    HV_TOKEN_DEL_PAREN_OPEN,      // 84
    HV_TOKEN_DEL_PAREN_CLOSE,
    HV_TOKEN_DEL_BRACKET_OPEN,
    HV_TOKEN_DEL_BRACKET_CLOSE,
    HV_TOKEN_DEL_BRACE_OPEN,
    HV_TOKEN_DEL_BRACE_CLOSE,
    HV_TOKEN_DEL_COMMA,  // 90
    HV_TOKEN_DEL_COLON,
    HV_TOKEN_DEL_PERIOD,
    HV_TOKEN_DEL_SEMICOLON,
    HV_TOKEN_DEL_EQUAL,
    HV_TOKEN_DEL_MINUS_MORE,  // 95 ->

    HV_TOKEN_NUMBER_OF,  // 96, a count
} hv_token_kind_t;

static_assert(
    HV_TOKEN_KW_YIELD == 49 && HV_TOKEN_OP_DBL_STAR == 70 && HV_TOKEN_DEL_MINUS_MORE == 95, "token numbering");

// Invariants: 1 <= num_indent_level <= alloc_indent_level; indent_level[0] == 0 and the stack ascends;
// fstring_args_idx is 0 except while the window is being fed from fstring_args, and then chr*_saved hold the
// window of the real input.
typedef struct hv_lexer_t {
    qstr source_name;
    hv_reader_t reader;

    hv_unichar_t chr0, chr1, chr2;
    hv_unichar_t chr0_saved, chr1_saved, chr2_saved;

    size_t line;
    size_t column;

    hv_int_t emit_dent;  // > 0: INDENTs to emit, < 0: DEDENTs to emit
    hv_int_t nested_bracket_level;

    size_t alloc_indent_level;
    size_t num_indent_level;
    uint16_t *indent_level;

    size_t tok_line;
    size_t tok_column;
    hv_token_kind_t tok_kind;
    vstr_t vstr;

    vstr_t fstring_args;
    size_t fstring_args_idx;
} hv_lexer_t;

// Takes ownership of the reader; the first token is lexed before it returns.
hv_lexer_t *hv_lexer_new(qstr src_name, hv_reader_t reader);
hv_lexer_t *hv_lexer_new_from_str_len(qstr src_name, const char *str, size_t len, size_t free_len);
// Over the filesystem's reader; the file name is also the source name.
hv_lexer_t *hv_lexer_new_from_file(qstr filename);
void hv_lexer_free(hv_lexer_t *lex);  // accepts null
void hv_lexer_to_next(hv_lexer_t *lex);
