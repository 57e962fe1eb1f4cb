// `ondrel dis FILE.py`: the board's compiler on the host. The board is powered up (its RAM arena and port
// allocator), the collected heap is made from a port allocation as the main cycle makes it, and the compile
// runs on a thread with the board's main-thread stack, so that nesting limits are those of the board.
#include "sim/host/disassemble.h"

#include <errno.h>
#include <stdio.h>
#include <string.h>

#include <string>

#include "py/compile.h"
#include "py/hvprint.h"
#include "py/lexer.h"
#include "py/nlr.h"
#include "py/objexcept.h"
#include "py/parse.h"
#include "py/qstr.h"
#include "py/showbc.h"
#include "sim/host/board_compiler.h"

const char disassemble_usage[] =
    "usage: ondrel dis FILE.py\n"
    "Shows the bytecode the board's compiler makes of FILE, with line numbers.\n";

namespace {

struct job_t {
    const char *file;
    std::string source;
};

void stdout_strn(void *, const char *str, size_t len) { fwrite(str, 1, len, stdout); }

int disassemble(void *arg) {
    job_t *job = (job_t *)arg;
    hv_print_t out = {nullptr, stdout_strn};
    int status;
    nlr_buf_t nlr;
    if (nlr_push(&nlr) == 0) {
        qstr source_name = qstr_from_str(job->file);
        hv_lexer_t *lex = hv_lexer_new_from_str_len(source_name, job->source.data(), job->source.size(), 0);
        hv_parse_tree_t tree = hv_parse(lex, HV_PARSE_FILE_INPUT);
        hv_module_context_t *context = m_new_obj(hv_module_context_t);
        hv_raw_code_t *rc = hv_compile_to_raw_code(&tree, source_name, false, context);
        hv_raw_code_print(&out, rc, &context->constants);
        nlr_pop();
        status = 0;
    } else {
        hv_print_t err = {nullptr, [](void *, const char *str, size_t len) { fwrite(str, 1, len, stderr); }};
        hv_obj_print_exception(&err, (hv_obj_t)nlr.ret_val);
        status = 1;
    }
    fflush(stdout);
    return status;
}

}  // namespace

int disassemble_main(int argc, char **argv) {
    if (argc != 1 || argv[0][0] == '-') {
        fputs(disassemble_usage, stderr);
        return 2;
    }
    job_t job = {argv[0], std::string()};
    if (!read_host_file(job.file, job.source)) {
        fprintf(stderr, "ondrel: cannot read %s: %s\n", job.file, strerror(errno));
        return 2;
    }
    return run_with_board_compiler("ondrel", disassemble, &job);
}
