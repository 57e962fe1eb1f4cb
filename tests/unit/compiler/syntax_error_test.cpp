// Malformed programs: the exception type, message, file, line and block of the first error.
#include "tests/unit/compiler/compiler_fixture.h"

namespace {

// Compiles malformed programs and compares the exception that comes back, field by field. Each row
// of error_cases becomes a test of its own through ValuesIn, so one wrong row does not hide the
// others. The block tells which stage objected: it is empty when the lexer or parser stopped, and
// otherwise names the scope being compiled. The tests after the table cover a limit that needs a
// generated source, two errors in one program, and sources without a statement.
struct ErrorCase {
    const char *source;
    const char *type;
    const char *message;
    // Counted from 1, which leaves 0 free to mean that the place is not compared.
    size_t line;
    const char *block;  // "" for errors found by the lexer or parser
};

const ErrorCase error_cases[] = {
    // Indentation
    {"  x = 1\n", "IndentationError", "unexpected indent", 1, ""},
    // The mismatch is found at the newline ending line 2, which carries that line.
    {"if x:\n    a\n  b\n", "IndentationError", "unindent doesn't match any outer indent level", 2, ""},
    {"if x:\ny = 1\n", "SyntaxError", "invalid syntax", 2, ""},
    {"x = 1\n    y = 2\n", "IndentationError", "unexpected indent", 2, ""},
    // Tokens
    {"x = 'abc\n", "SyntaxError", "invalid syntax", 1, ""},
    {"x = 1\ny = '''abc\n\n", "SyntaxError", "invalid syntax", 2, ""},
    {"x = b'\\777'\n", "SyntaxError", "invalid syntax", 1, ""},
    {"x = '\\x4'\n", "SyntaxError", "invalid syntax", 1, ""},
    {"x = '\\U00110000'\n", "SyntaxError", "invalid syntax", 1, ""},
    {"x = '\\N{DASH}'\n", "NotImplementedError", "unicode name escapes", 0, ""},
    {"x = 1 $ 2\n", "SyntaxError", "invalid syntax", 1, ""},
    {"x = 1 ! 2\n", "SyntaxError", "invalid syntax", 1, ""},
    {"print('a' b'b')\n", "SyntaxError", "invalid syntax", 1, ""},
    // Grammar
    {"x = 1 +\n", "SyntaxError", "invalid syntax", 1, ""},
    {"x = (1,\n\n", "SyntaxError", "invalid syntax", 3, ""},
    {"def f(:\n  pass\n", "SyntaxError", "invalid syntax", 1, ""},
    {"X = const(y)\n", "SyntaxError", "not a constant", 1, ""},
    {"a = 1\nB = const(1 + a)\n", "SyntaxError", "not a constant", 2, ""},
    // Targets
    {"f() = 1\n", "SyntaxError", "can't assign to expression", 1, "<module>"},
    {"x = 1\n1 = x\n", "SyntaxError", "can't assign to expression", 2, "<module>"},
    {"(a, b) += 1\n", "SyntaxError", "can't assign to expression", 1, "<module>"},
    {"[x for x in y] = 1\n", "SyntaxError", "can't assign to expression", 1, "<module>"},
    {"(f() := 1)\n", "SyntaxError", "can't assign to expression", 1, "<module>"},
    {"a, *b, *c = x\n", "SyntaxError", "multiple *x in assignment", 1, "<module>"},
    {"*a\n", "SyntaxError", "*x must be assignment target", 1, "<module>"},
    {"del f()\n", "SyntaxError", "can't delete expression", 1, "<module>"},
    {"del (x for x in y)\n", "SyntaxError", "can't delete expression", 1, "<module>"},
    // Scope
    {"x = 1\nreturn x\n", "SyntaxError", "'return' outside function", 2, "<module>"},
    {"def f():\n    class C:\n        return 1\n", "SyntaxError", "'return' outside function", 3, "C"},
    {"nonlocal x\n", "SyntaxError", "can't declare nonlocal in outer code", 1, "<module>"},
    {"def f():\n    nonlocal x\n", "SyntaxError", "no binding for nonlocal found", 2, "f"},
    {"def f():\n    x = 1\n    global x\n", "SyntaxError", "identifier redefined as global", 3, "f"},
    {"def f():\n    x = 1\n    def g():\n        x = 2\n        nonlocal x\n", "SyntaxError",
        "identifier redefined as nonlocal", 5, "g"},
    {"break\n", "SyntaxError", "'break'/'continue' outside loop", 1, "<module>"},
    {"while x:\n    def f():\n        continue\n", "SyntaxError", "'break'/'continue' outside loop", 3, "f"},
    {"yield 1\n", "SyntaxError", "'yield' outside function", 1, "<module>"},
    {"class C:\n    yield\n", "SyntaxError", "'yield' outside function", 2, "C"},
    {"async def f():\n    yield from x\n", "SyntaxError", "'yield from' inside async function", 2, "f"},
    {"await x\n", "SyntaxError", "'await' outside function", 1, "<module>"},
    {"def f():\n    async for x in y:\n        pass\n", "SyntaxError", "async for/with outside async function", 2, "f"},
    {"def f():\n    async with x:\n        pass\n", "SyntaxError", "async for/with outside async function", 2, "f"},
    {"def f():\n    from m import *\n", "SyntaxError", "import * not at module level", 2, "f"},
    // Parameters
    {"def f(a, a):\n    pass\n", "SyntaxError", "argument name reused", 1, "f"},
    {"def f(a=1, b):\n    pass\n", "SyntaxError", "non-default argument follows default argument", 1, "<module>"},
    {"def f(**k, a):\n    pass\n", "SyntaxError", "invalid syntax", 1, "f"},
    {"def f(*a, *b):\n    pass\n", "SyntaxError", "invalid syntax", 1, "f"},
    {"lambda a, a: 0\n", "SyntaxError", "argument name reused", 1, "<lambda>"},
    // Displays and calls
    {"x = {1: 2, 3}\n", "SyntaxError", "expecting key:value for dict", 1, "<module>"},
    {"x = {1, 2: 3}\n", "SyntaxError", "expecting just a value for set", 1, "<module>"},
    {"f(**a, *b)\n", "SyntaxError", "* arg after **", 1, "<module>"},
    {"f(**a, b)\n", "SyntaxError", "positional arg after **", 1, "<module>"},
    {"f(a=1, b)\n", "SyntaxError", "positional arg after keyword arg", 1, "<module>"},
    {"f(1=2)\n", "SyntaxError", "LHS of keyword arg must be an id", 1, "<module>"},
    {"def f():\n    return super().g()\n", "SyntaxError", "super() can't find self", 2, "f"},
    // Decorators and handlers
    {"@halvyn.native\ndef f():\n    pass\n", "SyntaxError", "invalid halvyn decorator", 1, "<module>"},
    {"try:\n    pass\nexcept:\n    pass\nexcept E:\n    pass\n", "SyntaxError", "default 'except' must be last", 3,
        "<module>"},
};

class SyntaxErrorTest : public CompilerTest, public ::testing::WithParamInterface<ErrorCase> {};

TEST_P(SyntaxErrorTest, ReportsTheFirstErrorWithItsPlace) {
    const ErrorCase &c = GetParam();
    CompileResult r = compile_source(c.source, InputKind::file, "err.py");
    // The listing is printed when a program compiles after all. The error fields are filled only
    // on failure, so comparing them further on would mean nothing.
    ASSERT_FALSE(r.ok) << c.source << r.listing;
    // The result holds a std::string, so this compares characters although the table stores a
    // pointer.
    EXPECT_EQ(r.error_type, c.type) << c.source;
    EXPECT_EQ(r.message, c.message) << c.source;
    if (c.line != 0) {
        EXPECT_EQ(r.file, "err.py") << c.source;
        EXPECT_EQ(r.line, c.line) << c.source;
        EXPECT_EQ(r.block, c.block) << c.source;
    }
}

// The generated tests are numbered by row, so a row inserted in the middle renumbers the tests
// after it. Adding a row needs no other change, since ValuesIn takes the array's length.
INSTANTIATE_TEST_SUITE_P(Table, SyntaxErrorTest, ::testing::ValuesIn(error_cases));

// Checks both sides of the limit: 31 starred arguments are refused and 30 compile. The loop leaves
// a comma before the closing parenthesis, which the call syntax allows, so the accepted case shows
// that the refusal comes from the count and not from the form.
TEST_F(CompilerTest, TooManyStarredArguments) {
    std::string src = "f(";
    for (int i = 0; i < 31; i++) {
        src += "*a, ";
    }
    src += ")\n";
    CompileResult r = compile_source(src);
    EXPECT_EQ(r.message, "too many args");
    // Thirty stars fit the mask.
    src = "f(";
    for (int i = 0; i < 30; i++) {
        src += "*a, ";
    }
    src += ")\n";
    EXPECT_TRUE(compile_source(src).ok);
}

TEST_F(CompilerTest, OnlyTheFirstErrorIsReported) {
    CompileResult r = compile_source("x = 1\nbreak\nreturn 2\n", InputKind::file, "err.py");
    EXPECT_EQ(r.message, "'break'/'continue' outside loop");
    EXPECT_EQ(r.line, 2u);
}

TEST_F(CompilerTest, EmptyAndCommentOnlyFilesCompile) {
    EXPECT_TRUE(compile_source("").ok);
    EXPECT_TRUE(compile_source("# nothing\n\n# here\n").ok);
    // Eval input must hold an expression, so the empty text that is a valid file is an error here.
    EXPECT_FALSE(compile_source("", InputKind::eval).ok);
}

}  // namespace
