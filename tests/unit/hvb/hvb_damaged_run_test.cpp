// Damaged files that the loader accepts run without crashing: real files written by hvb-cross for program
// tests, each with single bits flipped and single bytes overwritten, are loaded and every accepted one is
// run to its end (a raise is a fine end; a loop is stopped by a keyboard interrupt after a check-point
// budget). Under AddressSanitizer and UndefinedBehaviorSanitizer any stray read or write fails the test.
//
// With HVB_DAMAGE_FORK=1 in the environment every accepted file runs in a child process instead, and the
// test counts the ones that crashed (for measuring, not for CI); HVB_DAMAGE_ALL=1 takes every variant
// rather than a sample; HVB_DAMAGE_TRACE=N names each accepted variant before it runs and lists the code of
// those that overwrite byte N.
#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "py/bc0.h"
#include "tests/unit/hvb/hvb_fixture.h"

namespace {

// Programs that together use exception handlers, finally and with blocks, break and continue through
// them, returns from inside them, generators, coroutines and async with, closures, defaults and
// comprehensions.
const char *const PROGRAMS[] = {
    "compiler/unwinding.py",
    "compiler/flow.py",
    "compiler/scopes_and_calls.py",
    "compiler/coroutines.py",
    "generators/gens.py",
    "generators/async.py",
    "exceptions/handlers.py",
    "closures/cells.py",
};

constexpr size_t CHECK_POINTS = 2000;  // ends a damaged endless loop
constexpr size_t SAMPLE_PER_PROGRAM = 600;

// Byte values written over each position: the instructions that take what lies on the stack on trust,
// and the extremes.
const uint8_t PATTERNS[] = {0x00, 0xff, HV_BC_END_FINALLY, HV_BC_WITH_CLEANUP, HV_BC_POP_TOP, HV_BC_LOAD_NULL,
    HV_BC_DUP_TOP, HV_BC_ROT_TWO, HV_BC_RETURN_VALUE, HV_BC_POP_EXCEPT_JUMP, HV_BC_STORE_COMP, HV_BC_STORE_MAP};

std::string hvb_of(const char *program) {
    char path[] = "/tmp/hvb-damage-XXXXXX";
    int fd = mkstemp(path);
    EXPECT_GE(fd, 0);
    close(fd);
    std::string src = std::string(ONDREL_PY_DIR) + "/" + program;
    std::string cmd = std::string(HVB_CROSS) + " -s " + program + " -o " + path + " " + src;
    EXPECT_EQ(system(cmd.c_str()), 0) << cmd;
    std::string out = read_file_bytes(path);
    unlink(path);
    return out;
}

// Every single-bit flip and every byte pattern of `file` (position, then value written).
std::vector<std::pair<size_t, uint8_t>> variants_of(const std::string &file) {
    std::vector<std::pair<size_t, uint8_t>> out;
    for (size_t i = 4; i < file.size(); i++) {  // the header's own checks are tested elsewhere
        uint8_t b = (uint8_t)file[i];
        for (int bit = 0; bit < 8; bit++) {
            out.push_back({i, (uint8_t)(b ^ (1 << bit))});
        }
        for (uint8_t p : PATTERNS) {
            if (p != b) {
                out.push_back({i, p});
            }
        }
    }
    return out;
}

struct Tally {
    size_t variants = 0, accepted = 0, crashed = 0;
};

void run_one(const std::string &g, const char *name, size_t pos, uint8_t value, bool fork_each, Tally &t) {
    if (!fork_each) {
        run_hvb_bounded(g, name, CHECK_POINTS);
        return;
    }
    fflush(nullptr);
    pid_t pid = fork();
    if (pid == 0) {
        run_hvb_bounded(g, name, CHECK_POINTS);
        _exit(0);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        ++t.crashed;
        printf("crashed: %s byte %zu = 0x%02x\n", name, pos, value);
    }
}

TEST(HvbDamagedRun, AcceptedDamagedFilesRunWithoutCrashing) {
    bool fork_each = getenv("HVB_DAMAGE_FORK") != nullptr;
    bool all = getenv("HVB_DAMAGE_ALL") != nullptr;
    std::mt19937 rng(20261220);
    Tally total;
    for (const char *program : PROGRAMS) {
        SCOPED_TRACE(program);
        std::string file = hvb_of(program);
        ASSERT_FALSE(file.empty());
        ASSERT_EQ(load_hvb(file), "");
        std::vector<std::pair<size_t, uint8_t>> vs = variants_of(file);
        if (!all && vs.size() > SAMPLE_PER_PROGRAM) {
            std::shuffle(vs.begin(), vs.end(), rng);
            vs.resize(SAMPLE_PER_PROGRAM);
        }
        Tally t;
        for (const auto &[pos, value] : vs) {
            std::string g = file;
            g[pos] = (char)value;
            ++t.variants;
            if (!load_hvb(g).empty()) {
                continue;
            }
            ++t.accepted;
            if (getenv("HVB_DAMAGE_TRACE") != nullptr) {
                fprintf(stderr, "%s byte %zu = 0x%02x\n", program, pos, value);
                if (atoi(getenv("HVB_DAMAGE_TRACE")) == (int)pos) {
                    fprintf(stderr, "%s", list_hvb(g).c_str());
                }
            }
            run_one(g, program, pos, value, fork_each, t);
        }
        printf("%-30s %6zu variants, %5zu accepted, %4zu crashed\n", program, t.variants, t.accepted, t.crashed);
        total.variants += t.variants;
        total.accepted += t.accepted;
        total.crashed += t.crashed;
        EXPECT_GT(t.accepted, 0u);  // the sample reaches the running machine
    }
    printf("%-30s %6zu variants, %5zu accepted, %4zu crashed\n", "all", total.variants, total.accepted, total.crashed);
    EXPECT_EQ(total.crashed, 0u);
}

}  // namespace
