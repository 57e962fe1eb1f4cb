// The lexer: tokens, positions, indentation, literals and f-strings.
#include "tests/unit/compiler/compiler_fixture.h"

#include "py/lexer.h"
#include "py/nlr.h"
#include "py/qstr.h"

namespace {

// Turns small sources into token lists and compares them with expected ones written as strings. An
// expected token is its enum number, followed by a colon and its text when the kind carries text,
// which is the form lex_tokens returns, so a whole stream compares as one vector. The
// parameterized table covers the streams. Positions are not part of that form, so one test drives
// hv_lexer_t by hand and records line and column itself, and the last test builds a deeply
// indented source in a loop and counts the block tokens.
std::string kind(hv_token_kind_t k) { return std::to_string((int)k); }
// The text is joined from a C string, so an expected text ends at its first zero byte.
std::string tok(hv_token_kind_t k, const char *text) { return std::to_string((int)k) + ":" + text; }

struct LexCase {
    const char *source;
    std::vector<std::string> tokens;  // up to and including END
};

// These tokens carry no text, so the bare number is their whole form and can be compared with ==
// against an element of lex_tokens.
const std::string NL = kind(HV_TOKEN_NEWLINE), END = kind(HV_TOKEN_END), IND = kind(HV_TOKEN_INDENT),
                  DED = kind(HV_TOKEN_DEDENT);

// Deriving from CompilerTest gives each row its own heap and string pool, so names interned by one
// row cannot influence the next.
class LexTable : public CompilerTest, public ::testing::WithParamInterface<LexCase> {};

TEST_P(LexTable, Tokens) {
    const LexCase &c = GetParam();
    // The source is added to the failure text because the token lists print as bare numbers.
    EXPECT_EQ(lex_tokens(c.source), c.tokens) << c.source;
}

// In 0x1e and 0b1e the e belongs to the digits after the prefix, so both stay integers, while 1e5
// is a float. Octal 777 is 511, too large for a byte. The expected "\xc3\xbf" and "A" are separate
// C literals because A is a hex digit and would otherwise join the \xbf escape. An indent of 2
// between the open levels 0 and 4 gives a mismatch token where the newline would be, then the
// dedent. In f-strings, each expression gets its own parentheses and a trailing comma inside the
// format call.
INSTANTIATE_TEST_SUITE_P(Cases, LexTable,
    ::testing::Values(
        // Input without a final newline gets one; CR and CR LF count as LF, also inside strings.
        LexCase{"x", {tok(HV_TOKEN_NAME, "x"), NL, END}},
        LexCase{
            "x\r\ny\rz", {tok(HV_TOKEN_NAME, "x"), NL, tok(HV_TOKEN_NAME, "y"), NL, tok(HV_TOKEN_NAME, "z"), NL, END}},
        LexCase{"'''a\r\nb\rc'''", {tok(HV_TOKEN_STRING, "a\nb\nc"), NL, END}},
        // Brackets make newlines insignificant; comments end at the newline; backslash continues a line.
        LexCase{"(a,\n b) # c\n", {kind(HV_TOKEN_DEL_PAREN_OPEN), tok(HV_TOKEN_NAME, "a"), kind(HV_TOKEN_DEL_COMMA),
                                      tok(HV_TOKEN_NAME, "b"), kind(HV_TOKEN_DEL_PAREN_CLOSE), NL, END}},
        LexCase{"a \\\n b", {tok(HV_TOKEN_NAME, "a"), tok(HV_TOKEN_NAME, "b"), NL, END}},
        // Adjacent literals join when of the same kind.
        LexCase{"'a' \"b\"", {tok(HV_TOKEN_STRING, "ab"), NL, END}},
        LexCase{"'a' b'b'", {tok(HV_TOKEN_STRING, "a"), tok(HV_TOKEN_BYTES, "b"), NL, END}},
        // Numbers.
        LexCase{"0x1e 1e5 1. .5 2j 1_000.5 1__2 0b1e 1E+3",
            {tok(HV_TOKEN_INTEGER, "0x1e"), tok(HV_TOKEN_FLOAT_OR_IMAG, "1e5"), tok(HV_TOKEN_FLOAT_OR_IMAG, "1."),
                tok(HV_TOKEN_FLOAT_OR_IMAG, ".5"), tok(HV_TOKEN_FLOAT_OR_IMAG, "2j"),
                tok(HV_TOKEN_FLOAT_OR_IMAG, "1000.5"), tok(HV_TOKEN_INTEGER, "12"), tok(HV_TOKEN_INTEGER, "0b1e"),
                tok(HV_TOKEN_FLOAT_OR_IMAG, "1e+3"), NL, END}},
        // Escapes: bytes keep \u; \xff is two UTF-8 bytes in a str; raw strings keep the backslash.
        LexCase{"b'\\u1234'", {tok(HV_TOKEN_BYTES, "\\u1234"), NL, END}},
        LexCase{"'\\xff\\101\\n\\q'", {tok(HV_TOKEN_STRING,
                                           "\xc3\xbf"
                                           "A\n\\q"),
                                          NL, END}},
        LexCase{"'\\u00e9\\U0001F600'", {tok(HV_TOKEN_STRING, "\xc3\xa9\xf0\x9f\x98\x80"), NL, END}},
        LexCase{"r'\\n\\''", {tok(HV_TOKEN_STRING, "\\n\\'"), NL, END}},
        LexCase{"'a\\\nb'", {tok(HV_TOKEN_STRING, "ab"), NL, END}},
        LexCase{"b'\\777'", {kind(HV_TOKEN_INVALID), NL, END}},
        LexCase{"'abc", {kind(HV_TOKEN_LONELY_STRING_OPEN), NL, END}},
        // Keywords, __debug__ as True, operators with the longest match.
        LexCase{"__debug__ not in is",
            {kind(HV_TOKEN_KW_TRUE), kind(HV_TOKEN_KW_NOT), kind(HV_TOKEN_KW_IN), kind(HV_TOKEN_KW_IS), NL, END}},
        LexCase{"a<<=b**=c->d...e!=f:=g//=h",
            {tok(HV_TOKEN_NAME, "a"), kind(HV_TOKEN_DEL_DBL_LESS_EQUAL), tok(HV_TOKEN_NAME, "b"),
                kind(HV_TOKEN_DEL_DBL_STAR_EQUAL), tok(HV_TOKEN_NAME, "c"), kind(HV_TOKEN_DEL_MINUS_MORE),
                tok(HV_TOKEN_NAME, "d"), kind(HV_TOKEN_ELLIPSIS), tok(HV_TOKEN_NAME, "e"), kind(HV_TOKEN_OP_NOT_EQUAL),
                tok(HV_TOKEN_NAME, "f"), kind(HV_TOKEN_OP_ASSIGN), tok(HV_TOKEN_NAME, "g"),
                kind(HV_TOKEN_DEL_DBL_SLASH_EQUAL), tok(HV_TOKEN_NAME, "h"), NL, END}},
        LexCase{"a ! b", {tok(HV_TOKEN_NAME, "a"), kind(HV_TOKEN_INVALID), tok(HV_TOKEN_NAME, "b"), NL, END}},
        // Indentation: tabs to multiples of 8; blocks closed before END.
        LexCase{"if x:\n\tpass\n        pass\n",
            {kind(HV_TOKEN_KW_IF), tok(HV_TOKEN_NAME, "x"), kind(HV_TOKEN_DEL_COLON), NL, IND, kind(HV_TOKEN_KW_PASS),
                NL, kind(HV_TOKEN_KW_PASS), NL, DED, END}},
        LexCase{"if x:\n    a\n  b\n",
            {kind(HV_TOKEN_KW_IF), tok(HV_TOKEN_NAME, "x"), kind(HV_TOKEN_DEL_COLON), NL, IND, tok(HV_TOKEN_NAME, "a"),
                kind(HV_TOKEN_DEDENT_MISMATCH), DED, tok(HV_TOKEN_NAME, "b"), NL, END}},
        LexCase{"  x\n", {IND, NL, END}},
        // f-strings become format calls; the text keeps conversions and specs; {{ stays for format().
        LexCase{"f'{a}{{b}}'",
            {tok(HV_TOKEN_STRING, "{}{{b}}"), kind(HV_TOKEN_DEL_PERIOD), tok(HV_TOKEN_NAME, "format"),
                kind(HV_TOKEN_DEL_PAREN_OPEN), kind(HV_TOKEN_DEL_PAREN_OPEN), tok(HV_TOKEN_NAME, "a"),
                kind(HV_TOKEN_DEL_PAREN_CLOSE), kind(HV_TOKEN_DEL_COMMA), kind(HV_TOKEN_DEL_PAREN_CLOSE), NL, END}},
        LexCase{"f'{x!=y}'", {tok(HV_TOKEN_STRING, "{}"), kind(HV_TOKEN_DEL_PERIOD), tok(HV_TOKEN_NAME, "format"),
                                 kind(HV_TOKEN_DEL_PAREN_OPEN), kind(HV_TOKEN_DEL_PAREN_OPEN), tok(HV_TOKEN_NAME, "x"),
                                 kind(HV_TOKEN_OP_NOT_EQUAL), tok(HV_TOKEN_NAME, "y"), kind(HV_TOKEN_DEL_PAREN_CLOSE),
                                 kind(HV_TOKEN_DEL_COMMA), kind(HV_TOKEN_DEL_PAREN_CLOSE), NL, END}},
        LexCase{"f'a{x!r:>4}b{y=}'",
            {tok(HV_TOKEN_STRING, "a{!r:>4}by={}"), kind(HV_TOKEN_DEL_PERIOD), tok(HV_TOKEN_NAME, "format"),
                kind(HV_TOKEN_DEL_PAREN_OPEN), kind(HV_TOKEN_DEL_PAREN_OPEN), tok(HV_TOKEN_NAME, "x"),
                kind(HV_TOKEN_DEL_PAREN_CLOSE), kind(HV_TOKEN_DEL_COMMA), kind(HV_TOKEN_DEL_PAREN_OPEN),
                tok(HV_TOKEN_NAME, "y"), kind(HV_TOKEN_DEL_PAREN_CLOSE), kind(HV_TOKEN_DEL_COMMA),
                kind(HV_TOKEN_DEL_PAREN_CLOSE), NL, END}}));

TEST_F(CompilerTest, PositionsFollowTabStopsAndLines) {
    nlr_buf_t nlr;
    // A raise inside the lexer would come back here with a non-zero value, so the assertion fails
    // the test instead of the jump finding no handler.
    ASSERT_EQ(nlr_push(&nlr), 0);
    const char src[] = "if x:\n\tpass\nx = 'a'\\\n  'b'\n";
    // The length leaves out the literal's closing zero byte, which would otherwise be lexed as
    // input.
    hv_lexer_t *lex = hv_lexer_new_from_str_len(qstr_from_str("t.py"), src, sizeof(src) - 1, 0);
    std::vector<std::string> seen;
    // The new lexer already holds its first token, so each round records before it advances. END
    // stops the loop and is therefore missing from the expected list.
    while (lex->tok_kind != HV_TOKEN_END) {
        seen.push_back(std::to_string((int)lex->tok_kind) + "@" + std::to_string(lex->tok_line) + ":"
                       + std::to_string(lex->tok_column));
        hv_lexer_to_next(lex);
    }
    hv_lexer_free(lex);
    // The buffer lives in this frame, so it has to be popped before the function returns, and
    // after the last lexer call that it guards.
    nlr_pop();
    std::vector<std::string> want = {kind(HV_TOKEN_KW_IF) + "@1:1", kind(HV_TOKEN_NAME) + "@1:4",
        kind(HV_TOKEN_DEL_COLON) + "@1:5", NL + "@1:6", IND + "@2:9", kind(HV_TOKEN_KW_PASS) + "@2:9", NL + "@2:13",
        DED + "@3:1", kind(HV_TOKEN_NAME) + "@3:1", kind(HV_TOKEN_DEL_EQUAL) + "@3:3", kind(HV_TOKEN_STRING) + "@3:5",
        NL + "@4:6"};
    EXPECT_EQ(seen, want);
}

// Line i of the loop has i leading spaces, so levels 1 to 39 open on the later if lines and level
// 40 on pass. The dedents all come at the end of the input.
TEST_F(CompilerTest, DeepIndentationGrowsTheStack) {
    std::string src;
    for (int i = 0; i < 40; i++) {
        src += std::string(i, ' ') + "if x:\n";
    }
    src += std::string(40, ' ') + "pass\n";
    std::vector<std::string> toks = lex_tokens(src);
    size_t indents = 0, dedents = 0;
    for (const std::string &t : toks) {
        indents += t == IND;
        dedents += t == DED;
    }
    EXPECT_EQ(indents, 40u);
    EXPECT_EQ(dedents, 40u);
    // The token counts alone would not show that the parser and compiler accept the same nesting,
    // so the source also goes through both.
    EXPECT_TRUE(compile_source(src).ok);
}

}  // namespace
