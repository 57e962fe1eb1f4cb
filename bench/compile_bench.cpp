// Compiling a 1000-line program: our lexer, parser and compiler against the host CPython's compile() of
// the same text, both measured in this one run. Figures: source lines per second, and heap use — ours as
// the smallest collected heap the compile succeeds in (the live-data peak plus fragmentation, which is what
// the board must have free), CPython's as tracemalloc's peak during compile().
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

#include <string>

#include "tools/host_hal/host_hal.h"
#include "py/compile.h"
#include "py/gc.h"
#include "py/lexer.h"
#include "py/nlr.h"
#include "py/parse.h"
#include "py/qstr.h"
#include "py/stackctrl.h"

namespace {

constexpr size_t MAX_HEAP = 1024 * 1024;

double now_s() {
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return ts.tv_sec + ts.tv_nsec / 1e9;
}

// 1000 lines of ordinary code: functions with defaults, loops, branches, comprehensions, f-strings,
// classes with methods and exception handling.
std::string make_program(size_t *lines) {
    std::string s = "import math\n";
    size_t n = 1;
    for (int k = 0; n < 1000; k++) {
        char buf[2048];
        int len = snprintf(buf, sizeof buf,
            "def func_%d(a, b=%d, *args, **kw):\n"
            "    total = 0\n"
            "    for i in range(a):\n"
            "        if i %% 3 == 0:\n"
            "            total += i * b\n"
            "        elif i %% 3 == 1:\n"
            "            total -= len(args)\n"
            "        else:\n"
            "            total ^= i << 2\n"
            "    data = [x * 2 for x in args if x]\n"
            "    return total, {'k': %d, 'data': data}, f'{total} {b!r}'\n"
            "class Class_%d(object):\n"
            "    attr = %d\n"
            "    def method(self, x, y=None):\n"
            "        try:\n"
            "            return self.attr + x * math.pi\n"
            "        except TypeError as e:\n"
            "            raise ValueError(str(e)) from e\n"
            "        finally:\n"
            "            self.count = getattr(self, 'count', 0) + 1\n",
            k, k, k, k, k);
        s.append(buf, len);
        n += 20;
    }
    *lines = n;
    return s;
}

// Compiles `src` on a fresh heap of `heap_bytes`; true when it fits.
bool compile_once(void *heap, size_t heap_bytes, const std::string &src) {
    gc_init(heap, (uint8_t *)heap + heap_bytes);
    qstr_init();
    bool ok = false;
    nlr_buf_t nlr;
    if (nlr_push(&nlr) == 0) {
        qstr name = qstr_from_str("bench.py");
        hv_lexer_t *lex = hv_lexer_new_from_str_len(name, src.data(), src.size(), 0);
        hv_parse_tree_t tree = hv_parse(lex, HV_PARSE_FILE_INPUT);
        hv_module_context_t *context = m_new_obj(hv_module_context_t);
        hv_compile_to_raw_code(&tree, name, false, context);
        nlr_pop();
        ok = true;
    }
    gc_deinit();
    return ok;
}

// CPython's lines per second and peak traced bytes for compile() of the file; false when unavailable.
bool cpython_figures(const std::string &path, size_t lines, double *lines_per_s, double *peak_bytes) {
    std::string cmd =
        "python3 -c \"import sys, time, tracemalloc\n"
        "src = open(sys.argv[1]).read()\n"
        "compile(src, 'bench.py', 'exec')\n"
        "n = 0; t0 = time.perf_counter()\n"
        "while time.perf_counter() - t0 < 1.0:\n"
        "    compile(src, 'bench.py', 'exec'); n += 1\n"
        "t = (time.perf_counter() - t0) / n\n"
        "tracemalloc.start(); compile(src, 'bench.py', 'exec')\n"
        "peak = tracemalloc.get_traced_memory()[1]; tracemalloc.stop()\n"
        "print(t, peak)\" "
        + path;
    FILE *p = popen(cmd.c_str(), "r");
    if (p == nullptr) {
        return false;
    }
    double t = 0, peak = 0;
    int got = fscanf(p, "%lf %lf", &t, &peak);
    int rc = pclose(p);
    if (got != 2 || rc != 0 || t <= 0) {
        return false;
    }
    *lines_per_s = lines / t;
    *peak_bytes = peak;
    return true;
}

}  // namespace

int main() {
    // No further heap areas: the first area is all the heap there is, so its size bounds the compile.
    host_hal_set_heap_budget(0);
    char here;
    hv_stack_set_top(&here);
    hv_stack_set_limit(1024 * 1024);
    void *heap = aligned_alloc(16, MAX_HEAP);
    void *pystack = aligned_alloc(16, 4096);
    hv_pystack_init(pystack, (uint8_t *)pystack + 4096);

    size_t lines;
    std::string src = make_program(&lines);
    if (!compile_once(heap, MAX_HEAP, src)) {
        fprintf(stderr, "compile_bench: the program does not compile in %zu bytes\n", MAX_HEAP);
        return 1;
    }

    // Speed: repeat for at least a second, on the largest heap (few collections).
    size_t n = 0;
    double t0 = now_s();
    while (now_s() - t0 < 1.0) {
        compile_once(heap, MAX_HEAP, src);
        n++;
    }
    double per_compile = (now_s() - t0) / n;

    // Heap: the smallest heap (in 1 KiB steps) the compile fits in.
    size_t lo = 1024, hi = MAX_HEAP;
    while (hi - lo > 1024) {
        size_t mid = ((lo + hi) / 2) & ~(size_t)1023;
        if (compile_once(heap, mid, src)) {
            hi = mid;
        } else {
            lo = mid;
        }
    }

    char path[] = "/tmp/compile_bench_XXXXXX.py";
    int fd = mkstemps(path, 3);
    bool have_ref = false;
    double ref_lines_per_s = 0, ref_peak = 0;
    if (fd >= 0 && write(fd, src.data(), src.size()) == (ssize_t)src.size()) {
        close(fd);
        have_ref = cpython_figures(path, lines, &ref_lines_per_s, &ref_peak);
    }
    unlink(path);

    printf("compile_bench: %zu-line program (%zu bytes)\n", lines, src.size());
    printf("  ours:    %10.0f lines/s  (%.2f ms per compile), heap needed %zu KiB\n", lines / per_compile,
        per_compile * 1e3, hi / 1024);
    if (have_ref) {
        printf("  CPython: %10.0f lines/s  (%.2f ms per compile), peak traced %.0f KiB\n", ref_lines_per_s,
            lines / ref_lines_per_s * 1e3, ref_peak / 1024);
    } else {
        printf("  CPython: not available (python3 not found)\n");
    }
    free(heap);
    free(pystack);
    return 0;
}
