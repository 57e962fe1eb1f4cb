// Interned strings: the built-in pools, the hash, lookup, run-time pools and their reset.
#include <gtest/gtest.h>

#include <stdio.h>
#include <string.h>

#include <string>
#include <vector>

#include "py/gc.h"
#include "py/qstr.h"
#include "py/runtime.h"
#include "py/state.h"
#include "tests/unit/object/core_test_support.h"

namespace {

using Qstr = CoreTest;

// Recomputes the hash independently of the code under test. Carries in the multiplication only
// move upwards, so the low byte depends only on earlier low bytes: for "a", 5 * 33 = 165 (0xA5),
// and 0xA5 ^ 0x61 = 0xC4. A result of 0 is replaced by 1.
uint8_t reference_hash(const std::string &s) {
    uint32_t h = 5381;
    for (unsigned char c : s) {
        h = (h * 33) ^ c;
    }
    return (h & 0xFF) == 0 ? 1 : (uint8_t)(h & 0xFF);
}

// The size is passed explicitly, so a zero byte inside the text would not cut it short.
qstr intern(const std::string &s) { return qstr_from_strn(s.data(), s.size()); }

// The static pool's fixed order, as compiled-module files rely on it.
const char *const static_pool[] = {"", "", "__dir__", "\n", " ", "*", "/", "<module>", "_", "__call__", "__class__",
    "__delitem__", "__enter__", "__exit__", "__getattr__", "__getitem__", "__hash__", "__init__", "__int__", "__iter__",
    "__len__", "__main__", "__module__", "__name__", "__new__", "__next__", "__qualname__", "__repr__", "__setitem__",
    "__str__", "ArithmeticError", "AssertionError", "AttributeError", "BaseException", "EOFError", "Ellipsis",
    "Exception", "GeneratorExit", "ImportError", "IndentationError", "IndexError", "KeyError", "KeyboardInterrupt",
    "LookupError", "MemoryError", "NameError", "NoneType", "NotImplementedError", "OSError", "OverflowError",
    "RuntimeError", "StopIteration", "SyntaxError", "SystemExit", "TypeError", "ValueError", "ZeroDivisionError", "abs",
    "all", "any", "append", "args", "bool", "builtins", "bytearray", "bytecode", "bytes", "callable", "chr",
    "classmethod", "clear", "close", "const", "copy", "count", "dict", "dir", "divmod", "end", "endswith", "eval",
    "exec", "extend", "find", "format", "from_bytes", "get", "getattr", "globals", "hasattr", "hash", "id", "index",
    "insert", "int", "isalpha", "isdigit", "isinstance", "islower", "isspace", "issubclass", "isupper", "items", "iter",
    "join", "key", "keys", "len", "list", "little", "locals", "lower", "lstrip", "main", "map", "halvyn", "next",
    "object", "open", "ord", "pop", "popitem", "pow", "print", "range", "read", "readinto", "readline", "remove",
    "replace", "repr", "reverse", "rfind", "rindex", "round", "rsplit", "rstrip", "self", "send", "sep", "set",
    "setattr", "setdefault", "sort", "sorted", "split", "start", "startswith", "staticmethod", "step", "stop", "str",
    "strip", "sum", "super", "throw", "to_bytes", "tuple", "type", "update", "upper", "utf-8", "value", "values",
    "write", "zip", "<dictcomp>", "<genexpr>", "<lambda>", "<listcomp>", "<setcomp>", "__abs__", "__add__", "__and__",
    "__bool__", "__complex__", "__contains__", "__delete__", "__divmod__", "__eq__", "__float__", "__floordiv__",
    "__ge__", "__get__", "__gt__", "__iadd__", "__invert__", "__isub__", "__le__", "__lshift__", "__lt__", "__matmul__",
    "__mod__", "__mul__", "__ne__", "__neg__", "__or__", "__pos__", "__pow__", "__radd__", "__rand__", "__rfloordiv__",
    "__rlshift__", "__rmatmul__", "__rmod__", "__rmul__", "__ror__", "__rpow__", "__rrshift__", "__rshift__",
    "__rsub__", "__rtruediv__", "__rxor__", "__set__", "__sub__", "__truediv__", "__xor__"};
// An entry's index is its qstr number, so an added or dropped text would shift all the numbers
// after it. Index 0 stands for the null qstr and index 1 for the real empty string.
static_assert(sizeof(static_pool) / sizeof(static_pool[0]) == 217, "217 static entries");

TEST(QstrHash, MatchesTheDefinitionAndNeverAnswersZero) {
    // With no bytes to mix in, the result is the low byte of the start value: 5381 is 0x1505,
    // which gives 5.
    EXPECT_EQ(qstr_compute_hash((const uint8_t *)"", 0), 5);
    for (std::string s : {"a", "print", "__init__", "utf-8", "Hello, world!"}) {
        EXPECT_EQ(qstr_compute_hash((const uint8_t *)s.data(), s.size()), reference_hash(s)) << s;
    }
    // A string whose 8-bit hash is 0 is stored with hash 1.
    bool found = false;
    // Tries n0, n1 and so on until a raw hash has a zero low byte. The loop computes the raw value
    // itself because reference_hash has already turned 0 into 1 and could not reveal such a text.
    for (int i = 0; i < 100000 && !found; i++) {
        std::string s = "n" + std::to_string(i);
        uint32_t h = 5381;
        for (unsigned char c : s) {
            h = (h * 33) ^ c;
        }
        if ((h & 0xFF) == 0) {
            EXPECT_EQ(qstr_compute_hash((const uint8_t *)s.data(), s.size()), 1) << s;
            found = true;
        }
    }
    // Without this check the test would pass even if the zero case had never come up.
    EXPECT_TRUE(found);
}

TEST_F(Qstr, StaticPoolHasItsFixedNumbers) {
    EXPECT_EQ(HV_QSTRnumber_of_static, 217);
    EXPECT_EQ(hv_qstr_const_pool_static.len, 217u);
    EXPECT_EQ(hv_qstr_const_pool_static.alloc, 10u);
    // The pool is ordered by its fixed numbers and not by text, so it must not be marked as
    // sorted.
    EXPECT_FALSE(hv_qstr_const_pool_static.is_sorted);
    // Starts at 1 because number 0 is the null qstr, which names no text.
    for (qstr q = 1; q < 217; q++) {
        EXPECT_STREQ(qstr_str(q), static_pool[q]) << q;
    }
    EXPECT_EQ(qstr_len(HV_QSTRnull), 0u);
    // Hash 0 belongs to the null qstr alone, as computed hashes are never 0. The empty string is a
    // different entry, with number 1 and hash 5.
    EXPECT_EQ(qstr_hash(HV_QSTRnull), 0);
    EXPECT_EQ(HV_QSTR_, 1);
    EXPECT_EQ(qstr_hash(HV_QSTR_), 5);
    EXPECT_EQ(HV_QSTR__0x0a_, 3);
    EXPECT_EQ(HV_QSTR__space_, 4);
    EXPECT_EQ(HV_QSTR__star_, 5);
    EXPECT_EQ(HV_QSTR__slash_, 6);
    EXPECT_EQ(HV_QSTR__lt_module_gt_, 7);
    EXPECT_STREQ(qstr_str(HV_QSTR_utf_hyphen_8), "utf-8");
    EXPECT_EQ(HV_QSTR___xor__, 216);
    // This text is not in the static table, so its number must resolve through the main pool.
    EXPECT_STREQ(qstr_str(HV_QSTR__percent__hash_o), "%#o");
}

// Every built-in string is found again, with its stored hash and length; the main pool is sorted.
TEST_F(Qstr, EveryBuiltInStringIsFoundAtItsNumber) {
    const qstr_pool_t &main = hv_qstr_const_pool;
    EXPECT_TRUE(main.is_sorted);
    // An entry's number is total_prev_len plus its index, so the main pool's first string has
    // number 217.
    EXPECT_EQ(main.total_prev_len, 217u);
    EXPECT_EQ(main.prev, &hv_qstr_const_pool_static);
    EXPECT_EQ(main.total_prev_len + main.len, (size_t)HV_QSTRnumber_of);
    for (size_t i = 1; i < main.len; i++) {
        // Strictly less also rules out duplicates within the pool.
        EXPECT_LT(strcmp(main.qstrs[i - 1], main.qstrs[i]), 0) << main.qstrs[i];
    }
    for (qstr q = 1; q < HV_QSTRnumber_of; q++) {
        size_t len;
        const uint8_t *data = qstr_data(q, &len);
        // Equality with strlen shows that built-in texts are zero-terminated and hold no zero byte
        // inside.
        EXPECT_EQ(len, strlen((const char *)data));
        EXPECT_EQ(qstr_hash(q), qstr_compute_hash(data, len));
        // The round trip also proves that no text occurs twice across the two pools: a lookup
        // gives one number, so the other copy would fail here.
        EXPECT_EQ(qstr_find_strn((const char *)data, len), q) << (const char *)data;
    }
    EXPECT_EQ(qstr_find_strn("no such name here", 17), HV_QSTRnull);
}

TEST_F(Qstr, OneByteTextsAreFoundWhereverTheyAreInterned) {
    // Every one-byte ASCII text: the built-in string with that text (found here by a plain scan of both
    // constant pools), else, once interned at run time, the run-time number; never again after a reset.
    for (int round = 0; round < 2; ++round) {
        // Holds the run-time number for each code; HV_QSTRnull marks the codes whose text is built
        // in.
        std::vector<qstr> made(128, HV_QSTRnull);
        for (int c = 0; c < 128; ++c) {
            // Code 0 is included: a single zero byte is a one-byte text, distinct from the empty
            // string, so the length is always passed explicitly.
            char text[2] = {char(c), 0};
            qstr built_in = HV_QSTRnull;
            for (qstr q = 1; q < HV_QSTRnumber_of; ++q) {
                if (qstr_len(q) == 1 && qstr_str(q)[0] == char(c)) {
                    built_in = q;
                }
            }
            // The lookup comes before interning and must find only built-in texts, in the second
            // round as well, after the reset.
            ASSERT_EQ(qstr_find_strn(text, 1), built_in) << c;
            if (built_in == HV_QSTRnull) {
                made[size_t(c)] = qstr_from_strn(text, 1);
                ASSERT_GE(made[size_t(c)], (qstr)HV_QSTRnumber_of);
            }
        }
        // A separate pass, so that each text is looked up after all the others have been interned
        // too.
        for (int c = 0; c < 128; ++c) {
            char text[2] = {char(c), 0};
            if (made[size_t(c)] != HV_QSTRnull) {
                ASSERT_EQ(qstr_find_strn(text, 1), made[size_t(c)]) << c;
            }
        }
        qstr_reset();
        for (int c = 0; c < 128; ++c) {
            char text[2] = {char(c), 0};
            if (made[size_t(c)] != HV_QSTRnull) {
                // Any shortcut that remembers one-byte texts must forget them with the pools, or
                // it would hand out numbers that no longer name anything.
                ASSERT_EQ(qstr_find_strn(text, 1), HV_QSTRnull) << c;
            }
        }
    }
}

TEST_F(Qstr, OneCharacterInterningAgreesWithInterningItsByte) {
    for (int round = 0; round < 2; ++round) {
        // Goes up to 255 despite the function's name: codes from 128 on are interned as that
        // single byte and not as a two-byte UTF-8 sequence.
        for (int c = 0; c < 256; ++c) {
            char text[1] = {char(c)};
            qstr q = qstr_from_ascii_char(uint8_t(c));
            ASSERT_EQ(qstr_len(q), 1u) << c;
            // Compared as uint8_t because char may be signed, in which case 0x80 would read as
            // -128.
            ASSERT_EQ((uint8_t)qstr_str(q)[0], uint8_t(c)) << c;
            ASSERT_EQ(qstr_from_strn(text, 1), q) << c;
            ASSERT_EQ(qstr_from_ascii_char(uint8_t(c)), q) << c;
        }
        // The second round repeats everything on empty run-time pools, so a number kept from
        // before the reset would show up as a mismatch.
        qstr_reset();
    }
}

TEST_F(Qstr, InterningTheSameBytesGivesTheSameNumber) {
    EXPECT_EQ(intern(""), (qstr)HV_QSTR_);
    EXPECT_EQ(HV_STATE_VM(last_pool), &hv_qstr_const_pool);  // nothing was created for ""
    EXPECT_EQ(intern("print"), (qstr)HV_QSTR_print);
    EXPECT_EQ(HV_STATE_VM(last_pool), &hv_qstr_const_pool);
    qstr a = intern("my_variable");
    // Run-time numbers start directly after the last built-in one.
    EXPECT_EQ(a, (qstr)HV_QSTRnumber_of);
    EXPECT_EQ(intern("my_variable"), a);
    EXPECT_EQ(qstr_from_str("my_variable"), a);
    EXPECT_EQ(qstr_find_strn("my_variable", 11), a);
    EXPECT_STREQ(qstr_str(a), "my_variable");
    EXPECT_EQ(qstr_len(a), 11u);
    qstr b = intern("other");
    EXPECT_EQ(b, a + 1);
    // Both strings are packed in one chunk.
    EXPECT_EQ(qstr_str(b), qstr_str(a) + 12);
    // A prefix of a longer string is its own string.
    qstr c = intern("my_var");
    EXPECT_NE(c, a);
    EXPECT_EQ(qstr_find_strn("my_var", 6), c);
}

TEST_F(Qstr, RunTimePoolsDoubleAndResetDropsThem) {
    std::vector<qstr> qs;
    // Twenty names fill the first run-time pool exactly, so the next one has to open a new pool.
    for (int i = 0; i < 20; i++) {
        qs.push_back(intern("name_" + std::to_string(i)));
    }
    const qstr_pool_t *first = HV_STATE_VM(last_pool);
    EXPECT_EQ(first->alloc, 20u);
    EXPECT_EQ(first->len, 20u);
    EXPECT_EQ(first->prev, &hv_qstr_const_pool);
    qstr q21 = intern("name_20");
    const qstr_pool_t *second = HV_STATE_VM(last_pool);
    EXPECT_NE(second, first);
    EXPECT_EQ(second->alloc, 40u);
    // Counts both constant pools and the 20 entries of the first run-time pool, so numbering
    // continues across the pool boundary without a gap.
    EXPECT_EQ(second->total_prev_len, (size_t)HV_QSTRnumber_of + 20);
    EXPECT_EQ(q21, qs.back() + 1);
    for (int i = 0; i < 20; i++) {
        // The length is the 5 characters of "name_" plus the digits of i.
        EXPECT_EQ(qstr_find_strn(("name_" + std::to_string(i)).c_str(), std::to_string(i).size() + 5), qs[i]);
    }
    qstr_reset();
    EXPECT_EQ(HV_STATE_VM(last_pool), &hv_qstr_const_pool);
    // The chunk pointer must be dropped together with the pools, or new text would go on being
    // packed into a chunk that belongs to the discarded strings.
    EXPECT_EQ(HV_STATE_VM(qstr_last_chunk), nullptr);
    EXPECT_EQ(qstr_find_strn("name_3", 6), HV_QSTRnull);
    EXPECT_EQ(qstr_find_strn("print", 5), (qstr)HV_QSTR_print);
    EXPECT_EQ(intern("name_3"), (qstr)HV_QSTRnumber_of);  // numbering starts again
}

// Lookups interleaved with interning over many pools, in two runs: every interned text is found at its number and
// no other text is found, whatever the order of interning and lookup.
TEST_F(Qstr, LookupAnswersExactlyTheInternedTextsAcrossPoolsAndRuns) {
    for (int run = 0; run < 2; run++) {
        std::vector<std::pair<std::string, qstr>> interned;
        for (int i = 0; i < 3000; i++) {
            char buf[32];
            // 10007 is prime and i stays below it, so the 3000 remainders are all different but
            // arrive in scattered order: 0, 7919, 5831 and so on. The suffix in the second run
            // keeps its texts apart from those of the first.
            snprintf(buf, sizeof(buf), "n%d%s", i * 7919 % 10007, run ? "_b" : "");
            std::string name = buf;
            snprintf(buf, sizeof(buf), "absent_%d", i);
            std::string absent = buf;
            // These texts are never interned, so each lookup is a miss made while the pools are
            // still growing. A miss must not affect later lookups.
            EXPECT_EQ(qstr_find_strn(absent.data(), absent.size()), HV_QSTRnull) << absent;
            interned.emplace_back(name, intern(name));
            // Rechecks everything interned so far at 31 points of the run; doing so at each step
            // would make the work quadratic.
            if (i % 97 == 0) {
                for (const auto &[text, q] : interned) {
                    ASSERT_EQ(qstr_find_strn(text.data(), text.size()), q) << text;
                }
            }
        }
        for (const auto &[text, q] : interned) {
            ASSERT_EQ(qstr_find_strn(text.data(), text.size()), q) << text;
            // Interning a known text again must return the old number and not add a second entry.
            ASSERT_EQ(intern(text), q) << text;
        }
        EXPECT_EQ(qstr_find_strn("print", 5), (qstr)HV_QSTR_print);
        qstr_reset();
        for (const auto &[text, q] : interned) {
            // Checks every text of the run, so a lookup structure that was only partly cleared by
            // the reset would be noticed.
            ASSERT_EQ(qstr_find_strn(text.data(), text.size()), HV_QSTRnull) << text;
        }
    }
}

// With run-time pools chained in front of them, built-in numbers still name their constant entries, and the first
// run-time number names the first run-time string.
TEST_F(Qstr, BuiltInNumbersReadTheConstantPoolsWhateverIsInternedAtRunTime) {
    qstr first = intern("first_at_run_time");
    for (int i = 0; i < 200; i++) {
        intern("more_" + std::to_string(i));
    }
    // Makes sure the setup did its job: 201 strings overflow the first pool of 20, so the newest
    // pool is linked to another run-time pool and not directly to the constant ones.
    ASSERT_NE(HV_STATE_VM(last_pool)->prev, &hv_qstr_const_pool);
    for (qstr q = 1; q < 217; ++q) {
        ASSERT_STREQ(qstr_str(q), static_pool[q]) << q;
        ASSERT_EQ(qstr_len(q), strlen(static_pool[q])) << q;
        ASSERT_EQ(qstr_hash(q), reference_hash(static_pool[q])) << q;
    }
    EXPECT_STREQ(qstr_str(HV_QSTR_print), "print");
    size_t len;
    // The last built-in number and the first run-time one are neighbours, so an off-by-one in
    // choosing the pool would show at one of them.
    const uint8_t *last = qstr_data(HV_QSTRnumber_of - 1, &len);
    EXPECT_EQ(qstr_find_strn((const char *)last, len), (qstr)HV_QSTRnumber_of - 1);
    EXPECT_EQ(first, (qstr)HV_QSTRnumber_of);
    EXPECT_STREQ(qstr_str(first), "first_at_run_time");
}

TEST_F(Qstr, RunTimeStringsSurviveCollection) {
    qstr a = intern("kept_alive_by_the_pool");
    // With these 30 fillers there are 31 strings, more than the first pool holds, so the
    // collection has to keep a chain of pools and not just the newest.
    for (int i = 0; i < 30; i++) {
        intern("filler_" + std::to_string(i));
    }
    // The test marks nothing between the two calls, so the pools and their text must be reachable
    // without its help; the qstr in a is only a number and keeps nothing alive.
    gc_collect_start();
    gc_collect_end();
    EXPECT_STREQ(qstr_str(a), "kept_alive_by_the_pool");
    // The fillers were numbered directly after a, which makes filler_29 the 30th number after it.
    EXPECT_EQ(qstr_find_strn("filler_29", 9), a + 30);
}

TEST_F(Qstr, LongestNameAndTooLongName) {
    // 255 bytes is the longest name accepted; one more raises.
    std::string longest(255, 'x');
    qstr q = intern(longest);
    EXPECT_EQ(qstr_len(q), 255u);
    EXPECT_EQ(intern(longest), q);
    std::string too_long(256, 'y');
    Raised r = catch_raise([&] { intern(too_long); });
    EXPECT_EQ(r.type, &hv_type_RuntimeError);
    EXPECT_EQ(r.message, "name too long");
    // Unlike interning, a lookup of an overlong text does not raise; it just finds nothing. This
    // also shows that the failed call left no entry behind.
    EXPECT_EQ(qstr_find_strn(too_long.data(), too_long.size()), HV_QSTRnull);
}

// A failed pool allocation raises MemoryError with the entry count and issues no number.
TEST_F(Qstr, FailedPoolAllocationIssuesNoNumber) {
    gc_debug_fail_after(2);  // the chunk succeeds, the first run-time pool fails
    Raised r = catch_raise([] { intern("first_name"); });
    // Switches the forced failure off again. It must come before the retry below, which needs its
    // allocations to succeed.
    gc_debug_fail_after(0);
    EXPECT_EQ(r.type, &hv_type_MemoryError);
    EXPECT_EQ(r.message, "memory allocation failed, allocating 20 bytes");
    EXPECT_EQ(qstr_find_strn("first_name", 10), HV_QSTRnull);
    EXPECT_EQ(HV_STATE_VM(last_pool), &hv_qstr_const_pool);
    // The retry gets the very first run-time number, so the failed attempt did not use one up.
    EXPECT_EQ(intern("first_name"), (qstr)HV_QSTRnumber_of);
}

}  // namespace
