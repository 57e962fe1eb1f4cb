// Scope analysis and code generation seen through the listing: where names live, closures, parameter slots,
// comprehension scopes and code-size limits.
#include "tests/unit/compiler/compiler_fixture.h"

#include "py/gc.h"

namespace {

// A plain substring match: "LOAD_FAST_MULTI 1" would also match slots 10 to 15, so a pattern that
// must name one slot exactly ends in a newline.
bool contains(const std::string &listing, const std::string &what) { return listing.find(what) != std::string::npos; }

// The instruction (mnemonic and arguments) just before the last RETURN_VALUE of a code's listing.
std::string before_last_return(const std::string &code) {
    size_t ret = code.rfind("RETURN_VALUE");
    // The inner rfind gives the newline that ends the wanted line, and the outer one, starting one
    // character earlier, gives the newline before it.
    size_t line_start = code.rfind('\n', code.rfind('\n', ret) - 1);
    std::string line = code.substr(line_start + 1, code.rfind('\n', ret) - line_start - 1);
    // In "    0001  b2           LOAD_FAST_MULTI 2" the offset column takes 10 characters and the
    // bytes column 13. substr throws if the line is shorter than 23.
    return line.substr(23);  // after the offset and the bytes columns
}

// The part of a listing that belongs to the code named `name`.
std::string code_of(const std::string &listing, const std::string &name) {
    // The " in " after the name keeps "f" from matching a longer name that starts with it. If
    // several codes share a name, the first is taken.
    size_t at = listing.find("code " + name + " in ");
    if (at == std::string::npos) {
        return "";
    }
    // Searching from at + 1 skips this code's own heading; the last code in the listing runs to
    // the end of the text.
    size_t end = listing.find("\ncode ", at + 1);
    return listing.substr(at, end == std::string::npos ? std::string::npos : end - at);
}

TEST_F(CompilerTest, AnAssignmentMakesANameLocalForTheWholeFunction) {
    CompileResult r = compile_source("x = 0\ndef f():\n    print(x)\n    x = 1\n");
    ASSERT_TRUE(r.ok) << r.message;
    std::string f = code_of(r.listing, "f");
    EXPECT_TRUE(contains(f, "LOAD_FAST_MULTI 0")) << f;  // unbound at run time, not a compile error
    // Either global form would mean that the read before the assignment was resolved separately
    // from the assignment.
    EXPECT_FALSE(contains(f, "LOAD_NAME x"));
    EXPECT_FALSE(contains(f, "LOAD_GLOBAL x"));
    EXPECT_TRUE(contains(f, "LOAD_GLOBAL print"));
}

TEST_F(CompilerTest, ClosedOverLoopVariableIsACell) {
    CompileResult r = compile_source(
        "def f():\n    fs = []\n    for i in range(3):\n        fs.append(lambda: i)\n"
        "    return fs\n");
    ASSERT_TRUE(r.ok) << r.message;
    std::string f = code_of(r.listing, "f");
    // The "cells:" line lists slot numbers, not a count: fs has slot 0 and i slot 1. In the lambda
    // the captured cell is slot 0, hence LOAD_DEREF 0 there.
    EXPECT_TRUE(contains(f, "cells: 1")) << f;
    EXPECT_TRUE(contains(f, "STORE_DEREF 1"));
    EXPECT_TRUE(contains(f, "MAKE_CLOSURE child 0, 1 cells"));
    EXPECT_TRUE(contains(code_of(r.listing, "<lambda>"), "LOAD_DEREF 0"));
}

TEST_F(CompilerTest, ClosedOverParameterKeepsItsSlot) {
    CompileResult r = compile_source("def f(a, b):\n    return lambda: b\n");
    ASSERT_TRUE(r.ok);
    std::string f = code_of(r.listing, "f");
    EXPECT_TRUE(contains(f, "arguments: a b\n  cells: 1\n")) << f;
    // LOAD_DEREF would push the value inside the cell, and the lambda would then not share the
    // variable with f.
    EXPECT_TRUE(contains(f, "LOAD_FAST_MULTI 1\n"));  // the cell itself, for the closure
}

TEST_F(CompilerTest, StarArgsGoBehindKeywordOnlyParameters) {
    CompileResult r = compile_source("def f(a, *args, b):\n    return a, args, b\n");
    ASSERT_TRUE(r.ok);
    std::string f = code_of(r.listing, "f");
    // Slots are a = 0, b = 1, args = 2, so returning a, args, b loads 0, 2, 1. Flag 0x04 marks the
    // star parameter, which the argument names leave out.
    EXPECT_TRUE(contains(f, "flags 0x04, pos 1, kwonly 1, defaults 0\n  arguments: a b\n")) << f;
    EXPECT_TRUE(contains(f, "LOAD_FAST_MULTI 0\n    0001  b2           LOAD_FAST_MULTI 2\n    0002  b1")) << f;
}

TEST_F(CompilerTest, SignatureOfDefaultsAndKeywordOnlyDefaults) {
    CompileResult r = compile_source("def f(a, b=1, *, c=2):\n    pass\ndef g(a, b=1, *c, d, **e):\n    pass\n");
    ASSERT_TRUE(r.ok);
    // The bare star sets no 0x04. "defaults 1" counts b only; the keyword-only default of c shows
    // as flag 0x08. In g, 0x06 is 0x04 for *c plus 0x02 for **e.
    EXPECT_TRUE(contains(code_of(r.listing, "f"), "flags 0x08, pos 2, kwonly 1, defaults 1")) << r.listing;
    EXPECT_TRUE(contains(code_of(r.listing, "g"), "flags 0x06, pos 2, kwonly 1, defaults 1")) << r.listing;
    std::string mod = code_of(r.listing, "<module>");
    // The positional defaults are built as a tuple first, then the keyword-only ones as a map; 82
    // loads the 2 that belongs to c.
    EXPECT_TRUE(contains(mod, "BUILD_TUPLE 1\n    0003  2c 00        BUILD_MAP 0\n    0005  82")) << mod;
}

TEST_F(CompilerTest, ClassCellIsReturnedByTheClassBody) {
    CompileResult r = compile_source("class C:\n    def m(self):\n        return __class__\n");
    ASSERT_TRUE(r.ok);
    std::string c = code_of(r.listing, "C");
    EXPECT_TRUE(contains(c, "cells: 0")) << c;
    // The body of C returns the cell in slot 0 because a method refers to __class__; in D nothing
    // does, so the body returns None.
    EXPECT_EQ(before_last_return(c), "LOAD_FAST_MULTI 0") << c;
    r = compile_source("class D:\n    x = 1\n");
    EXPECT_EQ(before_last_return(code_of(r.listing, "D")), "LOAD_CONST_NONE") << r.listing;
}

TEST_F(CompilerTest, ComprehensionVariablesStayInside) {
    CompileResult r = compile_source("[x for x in y]\nprint(x)\n");
    ASSERT_TRUE(r.ok);
    EXPECT_FALSE(contains(code_of(r.listing, "<module>"), "STORE_NAME x"));
    // x is the comprehension's own local in slot 1, as slot 0 is taken by its argument.
    EXPECT_TRUE(contains(code_of(r.listing, "<listcomp>"), "STORE_FAST_MULTI 1"));
}

TEST_F(CompilerTest, AssignmentExpressionInAComprehensionBindsOutside) {
    CompileResult r = compile_source("[(z := x) for x in y]\nprint(z)\n");
    ASSERT_TRUE(r.ok) << r.message;
    EXPECT_TRUE(contains(code_of(r.listing, "<listcomp>"), "STORE_GLOBAL z"));
    r = compile_source("def f(y):\n    [(z := x) for x in y]\n    return z\n");
    ASSERT_TRUE(r.ok) << r.message;
    // Inside a function, z becomes a cell shared by f and the comprehension, so the return in f
    // reads what the comprehension stored. At module level a global store is enough.
    EXPECT_TRUE(contains(code_of(r.listing, "<listcomp>"), "STORE_DEREF 0")) << r.listing;
    EXPECT_TRUE(contains(code_of(r.listing, "f"), "LOAD_DEREF")) << r.listing;
}

TEST_F(CompilerTest, GlobalDeclarationReachesTheModuleName) {
    CompileResult r = compile_source("x = 1\ndef f():\n    global x\n    x = 2\n");
    ASSERT_TRUE(r.ok);
    EXPECT_TRUE(contains(code_of(r.listing, "f"), "STORE_GLOBAL x"));
    // The declaration stands in f, yet the module's own assignment to x is emitted as STORE_GLOBAL
    // as well, not as STORE_NAME.
    EXPECT_TRUE(contains(code_of(r.listing, "<module>"), "STORE_GLOBAL x"));
}

TEST_F(CompilerTest, SuperWithoutArgumentsUsesClassCellAndFirstParameter) {
    // The parameter is called "this" to show that it is found by position, not by the name self.
    // The class cell takes slot 0 and moves it to slot 1.
    CompileResult r = compile_source("class C(B):\n    def m(this):\n        return super().m() + super().n\n");
    ASSERT_TRUE(r.ok) << r.message;
    std::string m = code_of(r.listing, "m");
    // For super().m() opcode 15 follows the two loads directly, with no call to super in between.
    // For super().n the super object is built by a call with two arguments before the attribute is
    // loaded.
    EXPECT_TRUE(contains(m,
        "LOAD_GLOBAL super\n    0002  25 00        LOAD_DEREF 0\n    0004  b1           "
        "LOAD_FAST_MULTI 1\n    0005  15"))
        << m;
    EXPECT_TRUE(contains(m, "CALL_FUNCTION 2 pos, 0 kw\n    0010  13 0b        LOAD_ATTR n")) << m;
}

TEST_F(CompilerTest, OrderedDictKeepsTheSourceOrder) {
    CompileResult r = compile_source("d = OrderedDict({'b': 1, 'a': 2})\n");
    ASSERT_TRUE(r.ok);
    // The type is called with no arguments and the items are stored one at a time, value before
    // key, so no plain dict that could lose the order is built first.
    EXPECT_TRUE(contains(r.listing,
        "LOAD_NAME OrderedDict\n    0002  34 00        CALL_FUNCTION 0 pos, 0 kw\n"
        "    0004  81           LOAD_CONST_SMALL_INT_MULTI 1\n"
        "    0005  10 03        LOAD_CONST_STRING 'b'\n    0007  62           STORE_MAP"))
        << r.listing;
}

TEST_F(CompilerTest, HalvynBytecodeDecoratorIsBuiltIn) {
    CompileResult r = compile_source("@halvyn.bytecode\ndef f():\n    pass\n");
    ASSERT_TRUE(r.ok) << r.message;
    std::string mod = code_of(r.listing, "<module>");
    // The decorator is dealt with while compiling, so the module neither loads its name nor calls
    // it.
    EXPECT_FALSE(contains(mod, "halvyn"));
    EXPECT_FALSE(contains(mod, "CALL_FUNCTION"));
}

TEST_F(CompilerTest, CodeNeedingAJumpBeyondItsRangeFailsWithBytecodeOverflow) {
    std::string src = "if x:\n";
    // The jump over the body reaches at most 16383 bytes forward. The two counts, 4000 and 2000,
    // lie on either side of that limit as long as one assignment takes five to eight bytes.
    for (int i = 0; i < 4000; i++) {
        src += "    y = 1000\n";
    }
    CompileResult r = compile_source(src);
    EXPECT_EQ(r.error_type, "RuntimeError");
    EXPECT_EQ(r.message, "bytecode overflow");
    // Half as much still fits the signed 15-bit offset.
    src = "if x:\n";
    for (int i = 0; i < 2000; i++) {
        src += "    y = 1000\n";
    }
    EXPECT_TRUE(compile_source(src).ok);
}

TEST_F(CompilerTest, ManyLocalsUseTheVarUintForms) {
    std::string src = "def f():\n";
    for (int i = 0; i < 20; i++) {
        src += "    v" + std::to_string(i) + " = " + std::to_string(i) + "\n";
    }
    src += "    return v19\n";
    CompileResult r = compile_source(src);
    ASSERT_TRUE(r.ok);
    std::string f = code_of(r.listing, "f");
    // Slots 0 to 15 are part of the opcode, so cf is c0 + 15. From slot 16 on, the number follows
    // as an operand: 10 is 16 and 13 is 19 in hex.
    EXPECT_TRUE(contains(f, "cf           STORE_FAST_MULTI 15")) << f;
    EXPECT_TRUE(contains(f, "26 10        STORE_FAST_N 16")) << f;
    EXPECT_TRUE(contains(f, "24 13        LOAD_FAST_N 19")) << f;
}

}  // namespace

namespace {

// Every allocation of a compile failing in turn: each failure either surfaces as MemoryError (never a crash
// or another error) or is absorbed (the parser halves its stack requests), and once the failure point lies
// beyond the compile's last allocation it succeeds.
TEST_F(CompilerTest, AllocationFailuresAtEveryPointRaiseMemoryError) {
    const std::string src =
        "import m\n"
        "def f(a, b=2, *c, **d):\n"
        "    x = [i * b for i in range(a) if i]\n"
        "    try:\n"
        "        return {k: v for k, v in d.items()}, f'{a!r}', (1, 2.5, 'long constant text')\n"
        "    except ValueError as e:\n"
        "        raise KeyError from e\n"
        "class C(f):\n"
        "    def m(self):\n"
        "        return super().m(), lambda y=1: y + 2 ** 100\n";
    size_t failures = 0, successes_in_a_row = 0;
    // One success does not end the loop, because an absorbed failure also lets a compile succeed;
    // a hundred in a row are taken to mean that n is past the last allocation.
    for (size_t n = 1; n < 5000 && successes_in_a_row < 100; n++) {
        gc_debug_fail_after(n);
        CompileResult r = compile_source(src);
        // Disarmed before the result is looked at, so that no later allocation fails and a failed
        // assertion does not leave it armed for other tests.
        gc_debug_fail_after(0);
        if (r.ok) {
            successes_in_a_row += 1;
        } else {
            successes_in_a_row = 0;
            failures += 1;
            ASSERT_EQ(r.error_type, "MemoryError") << "allocation " << n << ": " << r.message;
        }
    }
    // The loop also ends at n = 5000, and this tells that case apart from a real finish.
    EXPECT_EQ(successes_in_a_row, 100u);
    // Guards against the test passing because hardly a failure was ever injected.
    EXPECT_GT(failures, 50u);
}

}  // namespace

namespace {

// A collection before every allocation frees at once whatever the compiler keeps where the collector does
// not look: the listing must come out the same.
TEST_F(CompilerTest, CollectingBeforeEveryAllocationChangesNothing) {
    const std::string src =
        "def f(a, *b, c=3):\n"
        "    return [x + a for x in b if x], {'k': c}, (1.5, 'a long constant string')\n"
        "class C:\n"
        "    def m(self):\n"
        "        return __class__, 2 ** 80\n"
        "print(f'{f(1, 2)!r}')\n";
    CompileResult plain = compile_source(src);
    ASSERT_TRUE(plain.ok) << plain.message;
    gc_debug_collect_before_alloc(true);
    CompileResult stressed = compile_source(src);
    // Switched off before the assertions, since a failing ASSERT leaves the function and the
    // setting would stay on for later tests.
    gc_debug_collect_before_alloc(false);
    ASSERT_TRUE(stressed.ok) << stressed.message;
    EXPECT_EQ(stressed.listing, plain.listing);
}

}  // namespace

namespace {

std::string args_list(size_t n, const char *item) {
    std::string s;
    for (size_t i = 0; i < n; i++) {
        // args_list(3, "a") gives "a0, a1, a2". With "k=" the number becomes the value, "k=0,
        // k=1", so the same keyword is repeated.
        s += (i ? ", " : "") + std::string(item) + std::to_string(i);
    }
    return s;
}

// Counts that do not fit their field in the instruction are refused, never wrapped into other fields.
TEST_F(CompilerTest, CountsBeyondTheirFieldsFailWithBytecodeOverflow) {
    struct Case {
        std::string src;
        bool fits;
    };
    // Each count has room for 255 at most. Positional arguments, keyword arguments, names before
    // the star and names after it are each tried at 256.
    const Case cases[] = {
        {"f(" + args_list(255, "a") + ")\n", true},
        {"f(" + args_list(256, "a") + ")\n", false},
        {"f(" + args_list(256, "k=") + ")\n", false},
        {args_list(255, "a") + ", *rest = x\n", true},
        {args_list(256, "a") + ", *rest = x\n", false},
        {"*rest, " + args_list(256, "a") + " = x\n", false},
    };
    for (const Case &c : cases) {
        CompileResult r = compile_source(c.src);
        if (c.fits) {
            EXPECT_TRUE(r.ok) << c.src.substr(0, 30) << ": " << r.message;
        } else {
            EXPECT_EQ(r.error_type, "RuntimeError") << c.src.substr(0, 30);
            EXPECT_EQ(r.message, "bytecode overflow") << c.src.substr(0, 30);
        }
    }
}

TEST_F(CompilerTest, UnwindingThroughTooManyBlocksFailsWithBytecodeOverflow) {
    auto nested = [](int depth) {
        std::string src = "for i in x:\n";
        for (int d = 0; d < depth; d++) {
            src += std::string(4 * (d + 1), ' ') + "try:\n";
        }
        src += std::string(4 * (depth + 1), ' ') + "break\n";
        // The finally clauses close the try blocks from the innermost outwards. For depth 2, d
        // runs 1, 0 and the clauses are indented by 8 and then 4 spaces.
        for (int d = depth; d-- > 0;) {
            src += std::string(4 * (d + 1), ' ') + "finally:\n" + std::string(4 * (d + 2), ' ') + "pass\n";
        }
        return src;
    };
    // The break leaves every try block on its way out of the loop, so depth is the number of
    // blocks to unwind; 127 is the most that is accepted.
    EXPECT_TRUE(compile_source(nested(127)).ok);
    CompileResult r = compile_source(nested(128));
    EXPECT_EQ(r.message, "bytecode overflow");
}

}  // namespace
