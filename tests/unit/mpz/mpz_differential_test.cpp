// The mpz arithmetic against CPython: every line of mpz_cases.txt (written once by gen_mpz_cases.py with a
// fixed seed) names an operation, a base and two operands with CPython's result. Each operation is done
// into a fresh number and again in place over the left operand, and the result's text is compared.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "py/mpz.h"
#include "py/objint.h"
#include "tests/unit/heap/heap_fixture.h"

namespace {

class MpzDifferential : public HeapTest {};

void set_from_text(mpz_t *z, const std::string &text, unsigned base) {
    bool neg = !text.empty() && text[0] == '-';
    size_t start = neg ? 1 : 0;
    size_t used = mpz_set_from_str(z, text.data() + start, text.size() - start, neg, base);
    ASSERT_EQ(used, text.size() - start) << text;
}

std::string text_of(const mpz_t *z, unsigned base) {
    std::vector<char> buf(
        hv_int_format_size(mpz_max_num_bits(z) < 32 ? 32 : mpz_max_num_bits(z), (int)base, nullptr, 0));
    size_t len = mpz_as_str_inpl(z, base, nullptr, 'a', 0, buf.data());
    return std::string(buf.data(), len);
}

// Applies `op` with dest distinct from the operands (in_place false) or dest == lhs (in_place true).
void apply(const std::string &op, mpz_t *dest, const mpz_t *a, const mpz_t *b) {
    hv_int_t count = 0;
    if (op == "shl" || op == "shr") {
        ASSERT_TRUE(mpz_as_int_checked(b, &count));
    }
    if (op == "add") {
        mpz_add_inpl(dest, a, b);
    } else if (op == "sub") {
        mpz_sub_inpl(dest, a, b);
    } else if (op == "mul") {
        mpz_mul_inpl(dest, a, b);
    } else if (op == "and") {
        mpz_and_inpl(dest, a, b);
    } else if (op == "or") {
        mpz_or_inpl(dest, a, b);
    } else if (op == "xor") {
        mpz_xor_inpl(dest, a, b);
    } else if (op == "shl") {
        mpz_shl_inpl(dest, a, (hv_uint_t)count);
    } else if (op == "shr") {
        mpz_shr_inpl(dest, a, (hv_uint_t)count);
    } else if (op == "pow") {
        mpz_pow_inpl(dest, a, b);
    } else if (op == "not") {
        mpz_not_inpl(dest, a);
    } else if (op == "floordiv" || op == "mod") {
        // The quotient alone (no remainder wanted) must be the quotient of the full division.
        mpz_t q, r, q_alone;
        mpz_init_zero(&q);
        mpz_init_zero(&r);
        mpz_init_zero(&q_alone);
        mpz_divmod_inpl(&q, &r, a, b);
        mpz_divmod_inpl(&q_alone, nullptr, a, b);
        EXPECT_EQ(mpz_cmp(&q, &q_alone), 0) << "quotient without the remainder";
        mpz_set(dest, op == "floordiv" ? &q : &r);
        mpz_deinit(&q);
        mpz_deinit(&r);
        mpz_deinit(&q_alone);
    } else {
        FAIL() << "unknown operation " << op;
    }
}

// Runs the cases whose operands are at most `max_text` characters long; answers how many ran.
size_t run_cases(size_t max_text) {
    std::ifstream in(MPZ_CASES_FILE);
    EXPECT_TRUE(in.good()) << "cannot read " << MPZ_CASES_FILE;
    std::string line;
    size_t n = 0;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string op, a_text, b_text, want;
        unsigned base;
        fields >> op >> base >> a_text >> b_text >> want;
        if (a_text.size() > max_text || b_text.size() > max_text) {
            continue;
        }
        ++n;
        mpz_t a, b, dest;
        mpz_init_zero(&a);
        mpz_init_zero(&b);
        mpz_init_zero(&dest);
        set_from_text(&a, a_text, base);
        set_from_text(&b, b_text, base);
        // Parsing and printing alone give back the operands.
        EXPECT_EQ(text_of(&a, base), a_text) << "line " << n;

        apply(op, &dest, &a, &b);
        EXPECT_EQ(text_of(&dest, base), want) << "line " << n << ": " << op << " into a fresh number";
        if (dest.len > 0) {
            EXPECT_NE(dest.dig[dest.len - 1], 0) << "line " << n << ": top digit must not be zero";
        }
        apply(op, &a, &a, &b);
        EXPECT_EQ(text_of(&a, base), want) << "line " << n << ": " << op << " in place";

        mpz_deinit(&a);
        mpz_deinit(&b);
        mpz_deinit(&dest);
        if (::testing::Test::HasFailure()) {
            break;  // one broken operation reports once, not for every following line
        }
    }
    return n;
}

TEST_F(MpzDifferential, AgreesWithCPython) { EXPECT_GT(run_cases(SIZE_MAX), 0u); }

// The same with a collection before every allocation: every digit array in use must stay reachable from
// the numbers and the stack while an operation allocates.
TEST_F(MpzDifferential, SurvivesACollectionBeforeEveryAllocation) {
    gc_debug_collect_before_alloc(true);
    EXPECT_GT(run_cases(400), 0u);
}

}  // namespace
