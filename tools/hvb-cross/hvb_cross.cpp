// hvb-cross: compiles Python source on the host with the board's own compiler and writes the module as a
// .hvb file that the board loads in place of the source.
//
//   hvb-cross [-o OUTPUT] [-s SOURCE_NAME] FILE.py
//
// OUTPUT defaults to FILE with .py replaced by .hvb; SOURCE_NAME (the file name tracebacks show) defaults
// to FILE as given. The board is powered up as the simulator does it (RAM arena, port allocator), the
// collected heap is made from a port allocation, and the compile runs on a thread with the board's
// main-thread stack, so that what compiles here also compiles on the board.
#include <errno.h>
#include <pthread.h>
#include <stdio.h>
#include <string.h>

#include <string>

#include "py/gc.h"
#include "py/qstr.h"
#include "py/stackctrl.h"
#include "sim/rtos/sim.h"
#include "supervisor/port.h"
#include "tools/hvb-cross/hvb_writer.h"

namespace {

constexpr size_t HEAP_BYTES = 192 * 1024;
constexpr size_t PYSTACK_BYTES = 2048;
constexpr size_t STACK_MARGIN = 2048;       // kept free below the C-stack limit for raising and printing
constexpr size_t THREAD_EXTRA = 64 * 1024;  // the C library keeps the thread's own records in its stack

struct job_t {
    const char *source_name;
    std::string source;
    std::string output;
    std::string error;
    int status;
};

void *compile_thread(void *arg) {
    job_t *job = (job_t *)arg;
    char here;
    hv_stack_set_top(&here);
    hv_stack_set_limit(SIM_MAIN_STACK_BYTES - STACK_MARGIN);
    void *heap = port_malloc(HEAP_BYTES + 16, false);
    void *pystack = port_malloc(PYSTACK_BYTES, false);
    if (heap == nullptr || pystack == nullptr) {
        job->error = "no memory for the heap\n";
        job->status = 2;
        return nullptr;
    }
    uint8_t *area = (uint8_t *)(((uintptr_t)heap + 15) & ~(uintptr_t)15);
    gc_init(area, area + HEAP_BYTES);
    qstr_init();
    hv_pystack_init(pystack, (uint8_t *)pystack + PYSTACK_BYTES);
    job->status = hvb_compile_source(job->source, job->source_name, job->output, job->error) ? 0 : 1;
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

int usage() {
    fprintf(stderr, "usage: hvb-cross [-o OUTPUT] [-s SOURCE_NAME] FILE.py\n");
    return 2;
}

}  // namespace

int main(int argc, char **argv) {
    const char *output = nullptr;
    const char *source_name = nullptr;
    const char *input = nullptr;
    for (int i = 1; i < argc; i++) {
        if ((strcmp(argv[i], "-o") == 0 || strcmp(argv[i], "-s") == 0) && i + 1 < argc) {
            (argv[i][1] == 'o' ? output : source_name) = argv[i + 1];
            i++;
        } else if (argv[i][0] == '-' || input != nullptr) {
            return usage();
        } else {
            input = argv[i];
        }
    }
    if (input == nullptr) {
        return usage();
    }
    std::string out_path;
    if (output != nullptr) {
        out_path = output;
    } else {
        out_path = input;
        size_t n = out_path.size();
        if (n > 3 && out_path.compare(n - 3, 3, ".py") == 0) {
            out_path.resize(n - 3);
        }
        out_path += ".hvb";
    }
    job_t job = {source_name != nullptr ? source_name : input, std::string(), std::string(), std::string(), 2};
    if (!read_file(input, job.source)) {
        fprintf(stderr, "hvb-cross: cannot read %s: %s\n", input, strerror(errno));
        return 2;
    }
    sim_board_options options;
    if (sim_board_init(options) != 0) {
        fprintf(stderr, "hvb-cross: cannot power up the board\n");
        return 2;
    }
    port_heap_init();
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setstacksize(&attr, SIM_MAIN_STACK_BYTES + THREAD_EXTRA);
    pthread_t thread;
    if (pthread_create(&thread, &attr, compile_thread, &job) != 0) {
        fprintf(stderr, "hvb-cross: cannot start the compiler thread\n");
        return 2;
    }
    pthread_join(thread, nullptr);
    pthread_attr_destroy(&attr);
    if (job.status != 0) {
        fprintf(stderr, "%s%s", job.error.c_str(), job.error.empty() || job.error.back() == '\n' ? "" : "\n");
        return job.status;
    }
    FILE *f = fopen(out_path.c_str(), "wb");
    if (f == nullptr || fwrite(job.output.data(), 1, job.output.size(), f) != job.output.size()
        || fclose(f) != 0) {
        fprintf(stderr, "hvb-cross: cannot write %s: %s\n", out_path.c_str(), strerror(errno));
        return 2;
    }
    return 0;
}
