// Big-integer multiplication and division: our mpz (16-bit digits, schoolbook multiplication and long
// division) against the host's CPython on operands of the same sizes, both timed in this one run.
// CPython's figures come from bigint_bench.py, started by this program.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

#include <string>
#include <vector>

#include "py/gc.h"
#include "py/mpz.h"
#include "py/qstr.h"
#include "py/stackctrl.h"

namespace {

double now_s() {
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return ts.tv_sec + ts.tv_nsec / 1e9;
}

// A random number of exactly `bits` bits (top bit set), from a fixed-seed generator.
void random_mpz(mpz_t *z, size_t bits, uint32_t *seed) {
    std::string hex;
    size_t nhex = (bits + 3) / 4;
    for (size_t i = 0; i < nhex; ++i) {
        *seed = *seed * 1664525u + 1013904223u;
        hex += "0123456789abcdef"[(*seed >> 24) & 15];
    }
    // Top nibble: exactly the right number of bits with the top one set.
    unsigned top_bits = bits - (nhex - 1) * 4;
    hex[0] = "0123456789abcdef"[(1u << (top_bits - 1)) | ((unsigned)(*seed >> 20) & ((1u << (top_bits - 1)) - 1))];
    mpz_set_from_str(z, hex.data(), hex.size(), false, 16);
}

// Microseconds per call of `op`, repeated until at least 0.2 s have passed; the best of three runs.
template <typename F>
double per_op_us(F op) {
    size_t n = 1;
    for (;;) {
        double t0 = now_s();
        for (size_t i = 0; i < n; ++i) {
            op();
        }
        double t = now_s() - t0;
        if (t >= 0.2) {
            break;
        }
        n *= 2;
    }
    double best = 1e30;
    for (int r = 0; r < 3; ++r) {
        double t0 = now_s();
        for (size_t i = 0; i < n; ++i) {
            op();
        }
        double t = (now_s() - t0) / n * 1e6;
        if (t < best) {
            best = t;
        }
    }
    return best;
}

struct Case {
    const char *op;
    size_t bits_a, bits_b;
    double ours_us;
};

}  // namespace

int main() {
    // A 32 MiB heap; every number here is freed explicitly, so the collector has nothing to do.
    static uint8_t heap[32 << 20] __attribute__((aligned(16)));
    int stack_top;
    hv_stack_set_top(&stack_top);
    qstr_init();
    gc_init(heap, heap + sizeof heap);

    // Decimal digit counts 100, 1000 and 10000 (332, 3322 and 33220 bits).
    const size_t sizes[] = {332, 3322, 33220};
    std::vector<Case> cases;
    uint32_t seed = 12345;
    for (size_t bits : sizes) {
        mpz_t a, b, r;
        mpz_init_zero(&a);
        mpz_init_zero(&b);
        mpz_init_zero(&r);
        random_mpz(&a, bits, &seed);
        random_mpz(&b, bits, &seed);
        cases.push_back({"mul", bits, bits, per_op_us([&] { mpz_mul_inpl(&r, &a, &b); })});
        mpz_deinit(&a);
        mpz_deinit(&b);
        mpz_deinit(&r);
    }
    for (size_t bits : sizes) {
        mpz_t a, b, q, r;
        mpz_init_zero(&a);
        mpz_init_zero(&b);
        mpz_init_zero(&q);
        mpz_init_zero(&r);
        random_mpz(&a, 2 * bits, &seed);
        random_mpz(&b, bits, &seed);
        cases.push_back({"div", 2 * bits, bits, per_op_us([&] { mpz_divmod_inpl(&q, &r, &a, &b); })});
        mpz_deinit(&a);
        mpz_deinit(&b);
        mpz_deinit(&q);
        mpz_deinit(&r);
    }

    // CPython on the same sizes.
    std::string cmd = "python3 " BIGINT_BENCH_PY;
    const char *last_op = "";
    for (const Case &c : cases) {
        if (strcmp(c.op, last_op) != 0) {
            cmd += " ";
            cmd += c.op;
            last_op = c.op;
        }
        cmd += " " + std::to_string(c.bits_a) + ":" + std::to_string(c.bits_b);
    }
    std::vector<double> ref(cases.size(), -1);
    if (FILE *p = popen(cmd.c_str(), "r")) {
        char op[8];
        size_t ba, bb;
        double us;
        size_t i = 0;
        while (i < cases.size() && fscanf(p, "%7s %zu %zu %lf", op, &ba, &bb, &us) == 4) {
            ref[i++] = us;
        }
        pclose(p);
    }

    printf("big integers: ondrel mpz (16-bit digits, schoolbook) vs host CPython %s\n",
        ref[0] < 0 ? "(python3 not found)" : "");
    printf("%-4s %14s %14s %14s %10s\n", "op", "operand bits", "ondrel us/op", "CPython us/op", "ratio");
    for (size_t i = 0; i < cases.size(); ++i) {
        const Case &c = cases[i];
        char sizes_text[32];
        snprintf(sizes_text, sizeof sizes_text, "%zu/%zu", c.bits_a, c.bits_b);
        printf("%-4s %14s %14.2f %14.2f %9.1fx\n", c.op, sizes_text, c.ours_us, ref[i],
            ref[i] > 0 ? c.ours_us / ref[i] : 0);
    }
    return 0;
}
