// The parser's folding seen through the compiled code: constant expressions, constant tuples, const()
// declarations, logical folding and dropped lone constants.
#include "tests/unit/compiler/compiler_fixture.h"

namespace {

// Compiles short programs and searches their disassembly, so folding is seen by which instructions
// remain. Each FoldTable row lists text the listing must have and text it must not have, and one
// parameterized test checks both lists. The tests after the table handle what a row cannot
// express: other input kinds, a generated source and the line of an error. The search is for plain
// substrings, so spaces, offsets, opcode bytes and line ends in the expected text tie these tests
// to the disassembler's layout.
bool contains(const std::string &listing, const std::string &what) { return listing.find(what) != std::string::npos; }

struct FoldCase {
    const char *source;
    // Text ending in a newline pins the whole operand: "7\n" does not match an operand of 70.
    std::vector<const char *> present;
    // This list is what proves a fold, since a result could appear while the operator instruction
    // is still there. It is empty where the row only shows that the operation was left in place.
    std::vector<const char *> absent;
};

class FoldTable : public CompilerTest, public ::testing::WithParamInterface<FoldCase> {};

TEST_P(FoldTable, Listing) {
    const FoldCase &c = GetParam();
    CompileResult r = compile_source(c.source);
    // The listing is filled only on success, and against an empty listing each absent text would
    // count as missing, so a failed compile has to stop here.
    ASSERT_TRUE(r.ok) << c.source << ": " << r.message;
    for (const char *p : c.present) {
        EXPECT_TRUE(contains(r.listing, p)) << c.source << " lacks " << p << "\n" << r.listing;
    }
    for (const char *a : c.absent) {
        EXPECT_FALSE(contains(r.listing, a)) << c.source << " has " << a << "\n" << r.listing;
    }
}

// The rows for 1 << 30 and its negative mark the small-int limits: -1073741824 still fits the
// instruction, 1073741824 needs an object. 7 // 2 % 3 - 1.5 goes 3, 0, -1.5. In ~5 ^ 3 | 8 & 12,
// -6 ^ 3 is -7, which already has the bit of 8 set, so the result stays -7; the row checks just
// the sign. In y or 0 or z the 0 can never decide the result and goes, while in y or 1 or z the 1
// ends the chain and z goes.
INSTANTIATE_TEST_SUITE_P(Cases, FoldTable,
    ::testing::Values(FoldCase{"x = 1 + 2 * 3\n", {"LOAD_CONST_SMALL_INT_MULTI 7\n"}, {"BINARY_OP"}},
        FoldCase{"x = 2 ** 100\n", {"LOAD_CONST_OBJ #0 1267650600228229401496703205376"}, {"BINARY_OP"}},
        FoldCase{"x = -(1 << 30)\n", {"LOAD_CONST_SMALL_INT -1073741824"}, {"BINARY_OP", "UNARY_OP"}},
        FoldCase{"x = 1 << 30\n", {"LOAD_CONST_OBJ #0 1073741824"}, {"BINARY_OP"}},
        FoldCase{"x = ~5 ^ 3 | 8 & 12\n", {"LOAD_CONST_SMALL_INT_MULTI -"}, {"BINARY_OP", "UNARY_OP"}},
        FoldCase{"x = 7 // 2 % 3 - 1.5\n", {"LOAD_CONST_OBJ #0 -1.5"}, {"BINARY_OP"}},
        // Left for run time: raising operations, complex results, matrix products, ~ on a float.
        FoldCase{"x = 1 / 0\n", {"BINARY_OP_MULTI /"}, {}}, FoldCase{"x = 1 << -1\n", {"BINARY_OP_MULTI <<"}, {}},
        FoldCase{"x = 1j * 1j\n", {"BINARY_OP_MULTI *"}, {}}, FoldCase{"x = (-1) ** 0.5\n", {"BINARY_OP_MULTI **"}, {}},
        FoldCase{"x = 2 @ 3\n", {"BINARY_OP_MULTI @"}, {}}, FoldCase{"x = ~1.5\n", {"UNARY_OP_MULTI ~"}, {}},
        // Attributes of the constant module errno.
        FoldCase{"x = errno.ENOENT\n", {"LOAD_CONST_SMALL_INT_MULTI 2\n"}, {"errno"}},
        FoldCase{"x = errno.nothere\n", {"LOAD_NAME errno", "LOAD_ATTR nothere"}, {}},
        // Logical folding.
        FoldCase{"x = not 0\n", {"LOAD_CONST_TRUE"}, {"UNARY_OP"}},
        FoldCase{"x = not 'a'\n", {"LOAD_CONST_FALSE"}, {"UNARY_OP"}},
        FoldCase{"x = 0 or y\n", {"LOAD_NAME y"}, {"JUMP_IF"}},
        FoldCase{"x = y or 0 or z\n", {"LOAD_NAME y", "JUMP_IF_TRUE_OR_POP", "LOAD_NAME z"},
            {"LOAD_CONST_SMALL_INT_MULTI 0"}},
        FoldCase{"x = y or 1 or z\n", {"LOAD_NAME y", "LOAD_CONST_SMALL_INT_MULTI 1"}, {"LOAD_NAME z"}},
        FoldCase{"x = 1 and y\n", {"LOAD_NAME y"}, {"JUMP_IF"}},
        // Constant tuples.
        FoldCase{"x = (1, 2)\n", {"LOAD_CONST_OBJ #0 (1, 2)"}, {"BUILD_TUPLE"}},
        FoldCase{"x = (1,)\n", {"LOAD_CONST_OBJ #0 (1,)"}, {"BUILD_TUPLE"}},
        FoldCase{"x = 1, 'a', None\n", {"LOAD_CONST_OBJ #0 (1, 'a', None)"}, {"BUILD_TUPLE"}},
        FoldCase{"x = (1, 2, (3, 4))\n", {"LOAD_CONST_OBJ #0 (1, 2, (3, 4))"}, {"BUILD_TUPLE"}},
        FoldCase{"x = (1, y)\n", {"BUILD_TUPLE 2"}, {"LOAD_CONST_OBJ"}}, FoldCase{"x = ()\n", {"BUILD_TUPLE 0"}, {}},
        FoldCase{"x = [1, 2]\n", {"BUILD_LIST 2"}, {"LOAD_CONST_OBJ"}},
        FoldCase{"d[1, 2]\n", {"LOAD_CONST_OBJ #0 (1, 2)", "LOAD_SUBSCR"}, {"BUILD_TUPLE"}},
        FoldCase{"def f():\n    return 1, 2\n", {"LOAD_CONST_OBJ #0 (1, 2)"}, {"BUILD_TUPLE"}},
        // const() declarations: the value replaces the name; private names are not stored.
        FoldCase{"X = const(3)\nprint(X)\n", {"STORE_NAME X", "LOAD_CONST_SMALL_INT_MULTI 3\n    "}, {"LOAD_NAME X"}},
        FoldCase{"_Y = const(4)\nprint(_Y + 1)\n", {"LOAD_CONST_SMALL_INT_MULTI 5"}, {"_Y"}},
        FoldCase{"X = const(1 << 4)\nY = const(X * 2)\nprint(Y)\n", {"LOAD_CONST_SMALL_INT_MULTI 32"},
            {"LOAD_NAME X", "LOAD_NAME Y"}},
        FoldCase{"X = const('long text of the constant')\ny = X\n", {"LOAD_CONST_OBJ"}, {"LOAD_NAME X"}},
        // Lone constants (doc strings) are dropped in a file.
        FoldCase{"'doc'\n1\nNone\n...\n'a much longer doc string here'\nx = 1\n",
            {"  line 6\n    0000  81           LOAD_CONST_SMALL_INT_MULTI 1\n"},
            {"LOAD_CONST_STRING", "LOAD_CONST_OBJ", "POP_TOP"}},
        FoldCase{"def f():\n    'doc'\n    return 1\n", {"RETURN_VALUE"}, {"'doc'"}}));

// In single mode an expression statement becomes a call of __repl_print__, so a lone constant must
// survive where a file would drop it; an assignment gets no such call. In eval mode the value is
// returned: the folded 3 takes one byte at offset 0, so RETURN_VALUE follows at offset 1.
TEST_F(CompilerTest, ReplKeepsALoneConstantToPrintIt) {
    CompileResult r = compile_source("'abc'\n", InputKind::single);
    ASSERT_TRUE(r.ok) << r.message;
    EXPECT_TRUE(contains(r.listing, "LOAD_GLOBAL __repl_print__"));
    EXPECT_TRUE(contains(r.listing, "LOAD_CONST_STRING 'abc'"));
    r = compile_source("x = 1\n", InputKind::single);
    EXPECT_FALSE(contains(r.listing, "__repl_print__"));
    r = compile_source("1 + 2\n", InputKind::eval);
    ASSERT_TRUE(r.ok) << r.message;
    EXPECT_TRUE(contains(r.listing, "LOAD_CONST_SMALL_INT_MULTI 3\n    0001  63           RETURN_VALUE"));
}

// The long text is reached through the constant table as object #0, the short one is the operand
// of a string instruction.
TEST_F(CompilerTest, LongStringsAreNotInterned) {
    CompileResult r = compile_source("x = 'a string that is longer than ten bytes'\ny = 'short'\n");
    ASSERT_TRUE(r.ok);
    EXPECT_TRUE(contains(r.listing, "LOAD_CONST_OBJ #0 'a string that is longer than ten bytes'"));
    EXPECT_TRUE(contains(r.listing, "LOAD_CONST_STRING 'short'"));
}

TEST_F(CompilerTest, LargeLineNumbersAreKept) {
    std::string src = "x = 1\n" + std::string(70000, '\n') + "y = (\n1 +\nz)\n";
    CompileResult r = compile_source(src);
    ASSERT_TRUE(r.ok);
    // The statement's value starts on line 70003; both steps are recorded before its first instruction.
    EXPECT_TRUE(contains(r.listing, "  line 70003\n    0003  81")) << r.listing;
    r = compile_source(std::string(70000, '\n') + "x = (\n1 +\n");
    EXPECT_EQ(r.line, 70003u);
}

}  // namespace
