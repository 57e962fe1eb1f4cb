// Malformed files are refused with an error and never let the machine run outside its records: header
// checks, every truncation and every single-bit flip of real files, oversized counts and lengths, and
// hand-made code blocks that break one rule each.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "py/bc0.h"
#include "py/persistentcode.h"
#include "py/qstr.h"
#include "tests/unit/hvb/hvb_fixture.h"

using namespace std::string_literals;

namespace {

const char *const INCOMPATIBLE = "ValueError: incompatible .hvb file";

// Sources covering functions, closures, defaults, classes, generators, exception handlers, with blocks,
// loops and every constant type.
const char *const SAMPLE = R"(
def outer(a, b=2, *args, c, **kw):
    x = [a, b]
    def inner(y):
        nonlocal x
        x = x + [y]
        return x
    return inner(c)
class K:
    def m(self):
        return (1, 2.5, 'long string constant ' * 1, b'bytes', 10**20, 3j, ...)
def gen(n):
    for i in range(n):
        try:
            yield i
        except ValueError as e:
            pass
        finally:
            n -= 1
    with open_thing() as f:
        return f
print(outer(1, c=3), K().m())
)";

std::string sample_file() {
    static std::string file = compile_hvb(SAMPLE, "sample.py");
    return file;
}

// A file with one string (the static empty string, standing in for the file name), the given constants
// count and constant bytes, and one raw code with the given code block and children.
std::string file_with(const std::string &block, const std::string &children = "", size_t n_children = 0,
    size_t n_qstr = 1, const std::string &qstrs = std::string(1, (char)((HV_QSTR_ << 1) | 1))) {
    std::string f = "O\x06\x03\x1f";
    f += (char)n_qstr;
    f += (char)0;  // no constants
    f += qstrs;
    size_t kind_len = (block.size() << 3) | (n_children ? 4 : 0);
    if (kind_len >= 128) {
        f += (char)(0x80 | (kind_len >> 7));
    }
    f += (char)(kind_len & 0x7f);
    f += block;
    if (n_children) {
        f += (char)n_children;
        f += children;
    }
    return f;
}

// A code block: signature (n_state - 1 in the low bits, no parameters), size header with the name only,
// name index 0, then the bytecode.
std::string block(uint8_t n_state, const std::string &bytecode, uint8_t n_exc = 0) {
    std::string b;
    uint8_t S = n_state - 1;
    b += (char)(((S & 0xf) << 3) | ((n_exc & 1) << 2));
    b += (char)0x02;  // 1 info byte, no cells
    b += (char)0x00;  // name: string 0
    b += bytecode;
    return b;
}

// A child raw code: one positional parameter with a default (A = 1, D = 1), returning None.
std::string child_block() {
    std::string b("\x89\x01\x04\x00\x00\x51\x63", 7);
    return std::string(1, (char)(b.size() << 3)) + b;
}

TEST(HvbHeader, IsCheckedInOrder) {
    std::string body = sample_file().substr(4);
    struct Case {
        const char *header;
        const char *want;
    } cases[] = {
        {"H\x06\x03\x1f", "ValueError: Halvyn .hvb file; use Ondrel hvb-cross"},
        {"O\x05\x03\x1f", INCOMPATIBLE},  // version 5
        {"O\x06\x0a\x1f", INCOMPATIBLE},  // sub-version 2 with an architecture
        {"O\x06\x0b\x1f", "ValueError: native code in .hvb unsupported"},
        {"O\x06\x43\x1f", INCOMPATIBLE},  // feature bit 6
        {"O\x06\x03\x20", INCOMPATIBLE},  // 32-bit small integers
        {"X\x06\x03\x1f", INCOMPATIBLE},
        {"O\x06\x03\x1f", ""},  // version 6, sub-version 3, no architecture
        {"O\x06\x00\x1e", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.header);
        EXPECT_EQ(load_hvb(std::string(c.header, 4) + body), c.want);
    }
}

TEST(HvbTables, EmptyTupleStaticStringsAndBadObjects) {
    // One constant: the given object bytes; code loads it and returns it.
    auto with_obj = [](const std::string &obj) {
        std::string f = "O\x06\x03\x1f\x01\x01";
        f += (char)((HV_QSTR_ << 1) | 1);
        f += obj;
        std::string b = block(1, "\x23\x00\x63"s);
        f += (char)(b.size() << 3);
        return f + b;
    };
    EXPECT_EQ(load_hvb(with_obj("\x0a\x00"s)), "");  // the empty tuple
    EXPECT_EQ(load_hvb(with_obj("\x0a\x02\x07\x01"
                                "5\x05\x01x\x00"s)),
        "");                                                            // (5, 'x')
    EXPECT_EQ(load_hvb(with_obj(std::string("\x06\x00\x00", 3))), "");  // empty bytes
    EXPECT_EQ(load_hvb(with_obj("\x08\x03"
                                "1.5")),
        "");
    EXPECT_EQ(load_hvb(with_obj("\x09\x02"
                                "2j")),
        "");
    const std::string bad[] = {
        "\x00"s,  // type 0
        "\x0b",   // type 11
        "\x07\x02"
        "1x",                        // not a decimal integer
        "\x07\x00"s,                 // no digits
        "\x05\x02\xff\xfe",          // text that is not UTF-8
        "\x05\x01xy"s,               // no terminating byte
        "\x0a\x83\xff\xff",          // a tuple count beyond the limit
        "\x07\x8f\xff\xff\xff\x7f",  // a length beyond the limit
    };
    for (const std::string &b : bad) {
        SCOPED_TRACE(b);
        EXPECT_EQ(load_hvb(with_obj(b)), INCOMPATIBLE);
    }
    // Strings: a static string number past the pool, text that is too long or not UTF-8.
    std::string ok_block = block(1, "\x51\x63");
    auto with_qstr = [&](const std::string &q) { return file_with(ok_block, "", 0, 1, q); };
    EXPECT_EQ(load_hvb(with_qstr(std::string("\x06"
                                             "abc\x00",
                  5))),
        "");
    size_t past = ((size_t)HV_QSTRnumber_of << 1) | 1;
    EXPECT_EQ(load_hvb(with_qstr(std::string{(char)(0x80 | (past >> 7)), (char)(past & 0x7f)})), INCOMPATIBLE);
    EXPECT_EQ(load_hvb(with_qstr(std::string("\x84\x00", 2) + std::string(256, 'a') + '\0')), INCOMPATIBLE);
    EXPECT_EQ(load_hvb(with_qstr(std::string("\x04\xc3\x28\x00", 4))), INCOMPATIBLE);
}

TEST(HvbCode, BlocksThatBreakOneRuleAreRefused) {
    struct Case {
        const char *what;
        std::string file;
        bool ok;
    } cases[] = {
        {"returns None", file_with(block(1, "\x51\x63")), true},
        {"empty bytecode", file_with(block(1, "")), false},
        {"runs off the end", file_with(block(1, "\x51")), false},
        {"no opcode", file_with(block(1, std::string("\x00\x63", 2))), false},
        {"string index out of range", file_with(block(1, "\x11\x05\x63")), false},
        {"constant index out of range", file_with(block(1, std::string("\x23\x00\x63", 3))), false},
        {"child index out of range", file_with(block(1, std::string("\x32\x00\x63", 3))), false},
        {"stack underflow", file_with(block(1, "\x59\x51\x63")), false},
        {"stack overflow", file_with(block(1, "\x51\x51\x59\x63")), false},
        {"stack fits", file_with(block(2, "\x51\x51\x59\x63")), true},
        {"growing loop", file_with(block(8, "\x51\x42\x7d")), false},  // push, jump back to the push
        {"jump into an instruction", file_with(block(2, "\x11\x00\x42\x3d\x63"s)), false},
        {"jump past the end", file_with(block(1, "\x42\x7f\x51\x63")), false},
        {"local slot outside the frame", file_with(block(1, "\xb3\x63")), false},
        {"deref of a plain slot", file_with(block(2, std::string("\x25\x00\x63", 3))), false},
        {"exception block beyond the signature", file_with(block(2, "\x48\x00\x51\x63"s)), false},
        {"pop of a block never set up", file_with(block(1, "\x4a\x00\x51\x63"s)), false},
        {"for loop without its iterator", file_with(block(5, "\x51\x4b\x00\x63"s)), false},
        {"unwind past the blocks set up", file_with(block(3, "\x40\x40\x01\x51\x63")), false},
        {"small integer too long", file_with(block(1, "\x22\x81\x80\x80\x80\x80\x00\x63"s)), false},
        {"build slice of one", file_with(block(2, "\x51\x2e\x01\x63")), false},
        {"prelude past the block", file_with(std::string("\x00\x7e\x00", 3)), false},
        {"signature without end", file_with(std::string(8, '\xff')), false},
        {"kind not bytecode", std::string("O\x06\x03\x1f\x01\x00\x01\x2d\x00\x02\x00\x51\x63", 13), false},
        {"closure cell is no cell",
            file_with(block(2, "\x51\x20\x00\x01\x63"s), std::string("\x30\x01\x04\x00\x00\x51\x63", 7), 1), false},
        // What instructions find on the stack: a finally handler's marker, iteration slots, collections,
        // arguments and defaults must be what the machine takes them for.
        {"finally then end", file_with(block(2, "\x49\x01\x51\x5d\x51\x63", 1)), true},
        {"small integer as a finally marker", file_with(block(3, "\x49\x01\x51\x81\x5d\x51\x63", 1)), false},
        {"finally marker popped", file_with(block(2, "\x49\x01\x51\x59\x51\x63", 1)), false},
        {"paths meet at different depths", file_with(block(3, "\x51\x44\x41\x51\x51\x63")), false},
        {"yield outside a generator", file_with(block(2, "\x51\x67\x63")), false},
        {"comprehension store into a list", file_with(block(2, "\x2b\x00\x51\x2f\x04\x63"s)), true},
        {"comprehension store into None", file_with(block(3, "\x51\x51\x2f\x04\x51\x63")), false},
        {"loop over null and an object", file_with(block(5, "\x53\x51\x53\x53\x4b\x03\x59\x42\x3b\x51\x63")), true},
        {"loop over slots without an iterator", file_with(block(5, "\x51\x51\x51\x51\x4b\x03\x59\x42\x3b\x51\x63")),
            false},
        {"null as an argument", file_with(block(2, "\x51\x53\x34\x01\x63")), false},
        {"tuple of defaults", file_with(block(3, "\x81\x2a\x01\x53\x33\x00\x63"s), child_block(), 1), true},
        {"integer as defaults", file_with(block(2, "\x81\x53\x33\x00\x63"s), child_block(), 1), false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(load_hvb(c.file), c.ok ? "" : INCOMPATIBLE);
    }
}

// What the loader cannot see is checked when it happens: a function made without the defaults its
// signature counts, `import *` of something that is no module, and a super method looked up on something
// that is no class or with an object that is not of it, raise instead of reading past records.
TEST(HvbCode, RunTimeMismatchesRaise) {
    std::string no_defaults = file_with(block(1, "\x32\x00\x59\x51\x63"s), child_block(), 1);
    ASSERT_EQ(load_hvb(no_defaults), "");
    RunOutcome r = run_hvb(no_defaults, "t.py");
    EXPECT_FALSE(r.ok);
    EXPECT_NE(r.output.find("TypeError: defaults don't match the function"), std::string::npos) << r.output;
    std::string star = file_with(block(1, "\x51\x69\x51\x63"));
    ASSERT_EQ(load_hvb(star), "");
    r = run_hvb(star, "t.py");
    EXPECT_FALSE(r.ok);
    EXPECT_NE(r.output.find("TypeError: import * needs a module"), std::string::npos) << r.output;
    // None, None, None -> LOAD_SUPER_METHOD of string 1 ('m'), CALL_METHOD 0.
    std::string qs = std::string(1, (char)((HV_QSTR_ << 1) | 1)) + std::string("\x02m\x00", 3);
    std::string super_none = file_with(block(5, "\x51\x51\x51\x15\x01\x36\x00\x59\x51\x63"s), "", 0, 2, qs);
    ASSERT_EQ(load_hvb(super_none), "");
    r = run_hvb(super_none, "t.py");
    EXPECT_NE(r.output.find("TypeError: first argument to super() must be type"), std::string::npos) << r.output;
    r = run_source(
        "class A:\n    def m(self):\n        return 1\nclass B(A):\n    def m(self):\n"
        "        self = 5\n        return super().m()\nB().m()\n",
        "t.py");
    EXPECT_FALSE(r.ok);
    EXPECT_NE(r.output.find("TypeError"), std::string::npos) << r.output;
}

// Every prefix of a real file ends early and is refused.
TEST(HvbDamage, EveryTruncationIsRefused) {
    std::string f = sample_file();
    ASSERT_EQ(load_hvb(f), "");
    for (size_t n = 0; n < f.size(); n++) {
        SCOPED_TRACE(n);
        EXPECT_EQ(load_hvb(f.substr(0, n)), INCOMPATIBLE);
    }
}

// Every single-bit flip of a real file either loads (the checks found a file they can run) or raises an
// error; none crashes.
TEST(HvbDamage, EveryBitFlipLoadsOrRaises) {
    std::string f = sample_file();
    size_t refused = 0;
    for (size_t i = 0; i < f.size(); i++) {
        for (int bit = 0; bit < 8; bit++) {
            std::string g = f;
            g[i] = (char)(g[i] ^ (1 << bit));
            std::string r = load_hvb(g);
            if (!r.empty()) {
                ++refused;
                EXPECT_TRUE(r.rfind("ValueError", 0) == 0 || r.rfind("MemoryError", 0) == 0
                            || r.rfind("RuntimeError", 0) == 0 || r.rfind("SyntaxError", 0) == 0)
                    << "byte " << i << " bit " << bit << ": " << r;
            }
        }
    }
    EXPECT_GT(refused, f.size());  // most flips break something the loader checks
}

TEST(HvbDamage, OversizedCountsAndLengthsAreRefused) {
    const std::string head = "O\x06\x03\x1f";
    EXPECT_EQ(load_hvb(head + "\x84\x80\x00\x00"s), INCOMPATIBLE);         // 65536 strings
    EXPECT_EQ(load_hvb(head + "\x01\x84\x80\x00"s), INCOMPATIBLE);         // 65536 constants
    EXPECT_EQ(load_hvb(head + "\xff\xff\xff\xff\xff\x7f"), INCOMPATIBLE);  // a number that never fits
    // A code block claiming more than a block may hold, and one claiming more than the file has.
    std::string q(1, (char)((HV_QSTR_ << 1) | 1));
    EXPECT_EQ(load_hvb(head + "\x01\x00"s + q + "\xa0\x80\x00"s), INCOMPATIBLE);
    EXPECT_EQ(load_hvb(head + "\x01\x00"s + q + "\x9f\xff\x78" + block(1, "\x51\x63")), INCOMPATIBLE);
    // Counts within the limits but beyond the file: it ends early, or the heap runs out first.
    std::string r = load_hvb(head + "\x83\xff\x7f\x83\xff\x7f");
    EXPECT_TRUE(r == INCOMPATIBLE || r.rfind("MemoryError", 0) == 0) << r;
}

}  // namespace
