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
#include <stdio.h>
#include <string.h>

#include <string>

#include "tools/host_hal/compiler_thread.h"
#include "tools/host_hal/host_hal.h"
#include "tools/hvb-cross/hvb_writer.h"

namespace {

struct job_t {
    const char *source_name;
    std::string source;
    std::string output;
    std::string error;
};

int compile_job(void *arg) {
    job_t *job = (job_t *)arg;
    return hvb_compile_source(job->source, job->source_name, job->output, job->error) ? 0 : 1;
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
    job_t job = {source_name != nullptr ? source_name : input, std::string(), std::string(), std::string()};
    if (!read_host_file(input, job.source)) {
        fprintf(stderr, "hvb-cross: cannot read %s: %s\n", input, strerror(errno));
        return 2;
    }
    int status = run_with_compiler_thread("hvb-cross", HOST_HAL_BOARD_STACK_BYTES, compile_job, &job);
    if (status != 0) {
        fprintf(stderr, "%s%s", job.error.c_str(), job.error.empty() || job.error.back() == '\n' ? "" : "\n");
        return status;
    }
    FILE *f = fopen(out_path.c_str(), "wb");
    if (f == nullptr || fwrite(job.output.data(), 1, job.output.size(), f) != job.output.size() || fclose(f) != 0) {
        fprintf(stderr, "hvb-cross: cannot write %s: %s\n", out_path.c_str(), strerror(errno));
        return 2;
    }
    return 0;
}
