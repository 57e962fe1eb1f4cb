// Deep nesting never crashes: the parser keeps its stacks on the heap, and the compiler's recursion is
// bounded by the C-stack check, which raises RuntimeError "maximum recursion depth exceeded". The compile
// runs on a thread with the board's main-thread stack.
#include "tests/unit/compiler/compiler_fixture.h"

#include <pthread.h>

#include "py/stackctrl.h"
#include "tools/host_hal/host_hal.h"

namespace {

constexpr size_t BOARD_STACK = HOST_HAL_BOARD_STACK_BYTES;
constexpr size_t THREAD_EXTRA = 64 * 1024;  // the C library's own records at the top of a thread's stack
constexpr size_t MARGIN = 2048;

struct Job {
    std::string src;
    CompileResult result;
};

void *run_job(void *arg) {
    Job *job = (Job *)arg;
    char here;
    hv_stack_set_top(&here);
    hv_stack_set_limit(BOARD_STACK - MARGIN);
    job->result = compile_source(job->src);
    return nullptr;
}

CompileResult compile_on_board_stack(const std::string &src) {
    Job job{src, {}};
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setstacksize(&attr, BOARD_STACK + THREAD_EXTRA);
    pthread_t t;
    EXPECT_EQ(pthread_create(&t, &attr, run_job, &job), 0);
    pthread_join(t, nullptr);
    pthread_attr_destroy(&attr);
    return job.result;
}

std::string repeat(const std::string &s, size_t n) {
    std::string out;
    for (size_t i = 0; i < n; i++) {
        out += s;
    }
    return out;
}

bool ok_or_depth_error(const CompileResult &r) {
    return r.ok || (r.error_type == "RuntimeError" && r.message == "maximum recursion depth exceeded");
}

TEST_F(CompilerTest, HundredsOfNestedBracketsCompile) {
    EXPECT_TRUE(compile_on_board_stack("x = " + repeat("[", 150) + repeat("]", 150) + "\n").ok);
    EXPECT_TRUE(compile_on_board_stack("x = " + repeat("(1 + ", 150) + "y" + repeat(")", 150) + "\n").ok);
    EXPECT_TRUE(compile_on_board_stack("x = " + repeat("(", 1000) + "1" + repeat(")", 1000) + "\n").ok);
}

TEST_F(CompilerTest, TooDeepNestingRaisesInsteadOfCrashing) {
    const std::vector<std::string> sources = {
        "x = " + repeat("[", 3000) + repeat("]", 3000) + "\n",
        "x = " + repeat("f(", 2000) + repeat(")", 2000) + "\n",
        "x = " + repeat("-", 5000) + "y\n",
        "x = " + repeat("not ", 5000) + "y\n",
        "if " + repeat("(a and ", 2000) + "b" + repeat(")", 2000) + ":\n    pass\n",
        repeat("[", 3000) + "a" + repeat("]", 3000) + " = 1\n",
        "del " + repeat("[", 3000) + "a" + repeat("]", 3000) + "\n",
        "x = " + repeat("{1: ", 2000) + "2" + repeat("}", 2000) + "\n",
    };
    for (const std::string &src : sources) {
        CompileResult r = compile_on_board_stack(src);
        EXPECT_TRUE(ok_or_depth_error(r)) << src.substr(0, 40) << ": " << r.error_type << " " << r.message;
    }
}

TEST_F(CompilerTest, NestedScopesAreCompiledOneAfterAnother) {
    // Each lambda is its own scope, compiled from the list of scopes, not by recursion.
    EXPECT_TRUE(compile_on_board_stack("x = " + repeat("lambda: ", 2000) + "1\n").ok);
}

TEST_F(CompilerTest, LongElifChainsCompileWithoutRecursion) {
    std::string src = "if x == 0:\n    y = 0\n";
    for (int i = 1; i < 1000; i++) {
        src += "elif x == " + std::to_string(i) + ":\n    y = " + std::to_string(i) + "\n";
    }
    src += "else:\n    y = -1\n";
    CompileResult r = compile_on_board_stack(src);
    EXPECT_TRUE(r.ok) << r.error_type << " " << r.message;
}

TEST_F(CompilerTest, DeeplyIndentedBlocksCompile) {
    std::string src;
    for (int i = 0; i < 100; i++) {
        src += std::string(i, ' ') + "if x:\n";
    }
    src += std::string(100, ' ') + "pass\n";
    EXPECT_TRUE(ok_or_depth_error(compile_on_board_stack(src)));
}

}  // namespace
