// `ondrel dis FILE.py`: the board's compiler on the host. The board is powered up (its RAM arena and port
// allocator), the collected heap is made from a port allocation as the main cycle makes it, and the compile
// runs on a thread with the board's main-thread stack, so that nesting limits are those of the board.
#include "sim/host/disassemble.h"

#include <errno.h>
#include <pthread.h>
#include <stdio.h>
#include <string.h>

#include <string>

#include "py/compile.h"
#include "py/gc.h"
#include "py/hvprint.h"
#include "py/lexer.h"
#include "py/nlr.h"
#include "py/objexcept.h"
#include "py/parse.h"
#include "py/qstr.h"
#include "py/showbc.h"
#include "py/stackctrl.h"
#include "sim/rtos/sim.h"
#include "supervisor/port.h"

namespace {

constexpr size_t HEAP_BYTES = 192 * 1024;
constexpr size_t PYSTACK_BYTES = 2048;
constexpr size_t STACK_MARGIN = 2048;  // kept free below the C-stack limit for raising and printing
constexpr size_t THREAD_EXTRA = 64 * 1024;  // the C library keeps the thread's own records in its stack

struct job_t {
    const char *file;
    std::string source;
    int status;
};

void stdout_strn(void *, const char *str, size_t len) {
    fwrite(str, 1, len, stdout);
}

void *compile_thread(void *arg) {
    job_t *job = (job_t *)arg;
    // The board's stack depth, measured from here (the thread's records sit above, in THREAD_EXTRA).
    char here;
    hv_stack_set_top(&here);
    hv_stack_set_limit(SIM_MAIN_STACK_BYTES - STACK_MARGIN);

    void *heap = port_malloc(HEAP_BYTES + 16, false);
    void *pystack = port_malloc(PYSTACK_BYTES, false);
    if (heap == nullptr || pystack == nullptr) {
        fprintf(stderr, "ondrel: no memory for the heap\n");
        job->status = 2;
        return nullptr;
    }
    uint8_t *area = (uint8_t *)(((uintptr_t)heap + 15) & ~(uintptr_t)15);
    gc_init(area, area + HEAP_BYTES);
    qstr_init();
    hv_pystack_init(pystack, (uint8_t *)pystack + PYSTACK_BYTES);

    hv_print_t out = {nullptr, stdout_strn};
    nlr_buf_t nlr;
    if (nlr_push(&nlr) == 0) {
        qstr source_name = qstr_from_str(job->file);
        hv_lexer_t *lex = hv_lexer_new_from_str_len(source_name, job->source.data(), job->source.size(), 0);
        hv_parse_tree_t tree = hv_parse(lex, HV_PARSE_FILE_INPUT);
        hv_module_context_t *context = m_new_obj(hv_module_context_t);
        hv_raw_code_t *rc = hv_compile_to_raw_code(&tree, source_name, false, context);
        hv_raw_code_print(&out, rc, &context->constants);
        nlr_pop();
        job->status = 0;
    } else {
        hv_print_t err = {nullptr, [](void *, const char *str, size_t len) { fwrite(str, 1, len, stderr); }};
        hv_obj_print_exception(&err, (hv_obj_t)nlr.ret_val);
        job->status = 1;
    }
    fflush(stdout);
    gc_deinit();
    port_free(pystack);
    port_free(heap);
    return nullptr;
}

bool read_file(const char *path, std::string &out) {
    FILE *f = fopen(path, "rb");
    if (f == nullptr) {
        return false;
    }
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, f)) > 0) {
        out.append(buf, n);
    }
    bool ok = !ferror(f);
    fclose(f);
    return ok;
}

}  // namespace

int disassemble_main(int argc, char **argv) {
    if (argc != 1 || argv[0][0] == '-') {
        fprintf(stderr, "usage: ondrel dis FILE.py\n");
        return 2;
    }
    job_t job = {argv[0], std::string(), 2};
    if (!read_file(job.file, job.source)) {
        fprintf(stderr, "ondrel: cannot read %s: %s\n", job.file, strerror(errno));
        return 2;
    }
    sim_board_options options;
    if (sim_board_init(options) != 0) {
        fprintf(stderr, "ondrel: cannot power up the board\n");
        return 2;
    }
    port_heap_init();

    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setstacksize(&attr, SIM_MAIN_STACK_BYTES + THREAD_EXTRA);
    pthread_t thread;
    if (pthread_create(&thread, &attr, compile_thread, &job) != 0) {
        fprintf(stderr, "ondrel: cannot start the compiler thread\n");
        return 2;
    }
    pthread_join(thread, nullptr);
    pthread_attr_destroy(&attr);
    return job.status;
}
