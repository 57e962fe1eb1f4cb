/*
 * Runs a caller's function on a new pthread with its own collected heap and Python stack, then
 * waits for it. The job record lives in run_with_compiler_thread's frame, so the join must come
 * before the return: it keeps the record alive for the thread and makes the status ready to read.
 * In the thread the C-stack limit is set first, then the heap, the strings and the Python stack,
 * and the work runs last. The file reader is independent of all this.
 */
#include "tools/host_hal/compiler_thread.h"

#include <pthread.h>
#include <stdint.h>
#include <stdio.h>

#include "py/gc.h"
#include "py/hal.h"
#include "py/qstr.h"
#include "py/stackctrl.h"

namespace {

constexpr size_t HEAP_BYTES = 192 * 1024;
constexpr size_t PYSTACK_BYTES = 2048;
constexpr size_t STACK_MARGIN = 2048;       // kept free below the C-stack limit for raising and printing
constexpr size_t THREAD_EXTRA = 64 * 1024;  // the C library keeps the thread's own records in its stack

struct job_t {
    const char *tool;
    size_t stack_bytes;
    int (*work)(void *);
    void *arg;
    int status;
};

void *compile_thread(void *p) {
    job_t *job = (job_t *)p;
    // The board's stack depth, measured from here (the thread's records sit above, in THREAD_EXTRA).
    char here;
    hv_stack_set_top(&here);
    hv_stack_set_limit(job->stack_bytes - STACK_MARGIN);
    void *heap = hv_hal_heap_area_alloc(HEAP_BYTES + 16);
    void *pystack = hv_hal_heap_area_alloc(PYSTACK_BYTES);
    if (heap == nullptr || pystack == nullptr) {
        fprintf(stderr, "%s: no memory for the heap\n", job->tool);
        hv_hal_heap_area_free(heap);
        hv_hal_heap_area_free(pystack);
        job->status = 2;
        return nullptr;
    }
    // Rounds up to a 16-byte boundary: an address ending in 8 moves up by 8. The 16 extra bytes
    // allocated cover the shift, so HEAP_BYTES still fit.
    uint8_t *area = (uint8_t *)(((uintptr_t)heap + 15) & ~(uintptr_t)15);
    gc_init(area, area + HEAP_BYTES);
    qstr_init();
    hv_pystack_init(pystack, (uint8_t *)pystack + PYSTACK_BYTES);
    job->status = job->work(job->arg);
    gc_deinit();
    hv_hal_heap_area_free(pystack);
    hv_hal_heap_area_free(heap);
    return nullptr;
}

}  // namespace

int run_with_compiler_thread(const char *tool, size_t stack_bytes, int (*work)(void *arg), void *arg) {
    job_t job = {tool, stack_bytes, work, arg, 2};
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setstacksize(&attr, stack_bytes + THREAD_EXTRA);
    pthread_t thread;
    int rc = pthread_create(&thread, &attr, compile_thread, &job);
    pthread_attr_destroy(&attr);
    if (rc != 0) {
        fprintf(stderr, "%s: cannot start the compiler thread\n", tool);
        return 2;
    }
    pthread_join(thread, nullptr);
    return job.status;
}

bool read_host_file(const char *path, std::string &out) {
    FILE *f = fopen(path, "rb");
    if (f == nullptr) {
        return false;
    }
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, f)) > 0) {
        out.append(buf, n);
    }
    // fread returns 0 both at the end and on an error; only ferror tells them apart.
    bool ok = !ferror(f);
    fclose(f);
    return ok;
}
