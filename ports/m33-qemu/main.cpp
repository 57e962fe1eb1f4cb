// One run of a Python program on the emulated board: the program named on the command line is read from the
// host, compiled and run as the board runs its code file, with the board's heap and stack sizes. The exit
// status is the one `ondrel run` gives: 0, 1 after an uncaught exception, or the value given to sys.exit.
//
// Command line (QEMU's -semihosting-config arg=...): ondrel-m33 [--cycles] PROGRAM.py
// --cycles reports the processor cycles of compiling and running the program on standard error.
#include <string.h>

#include "ports/m33-qemu/board.h"
#include "py/compile.h"
#include "py/gc.h"
#include "py/hv_errno.h"
#include "py/hvprint.h"
#include "py/lexer.h"
#include "py/objlist.h"
#include "py/objstr.h"
#include "py/parse.h"
#include "py/runtime.h"
#include "py/stackctrl.h"
#include "ports/m33-qemu/semihosting.h"

void hal_init_arena(void);

namespace {

constexpr size_t heap_start_bytes = 8192;  // the first heap area; the collector adds more as it needs them
constexpr size_t pystack_bytes = 2048;
constexpr size_t stack_margin = 1024;  // kept below the stack check for raising and printing

void write_error(const char *text) { semihosting_write(semihosting_stderr, text, strlen(text)); }

void write_decimal(int handle, uint64_t v) {
    char text[21];
    size_t i = sizeof text;
    do {
        text[--i] = (char)('0' + v % 10);
        v /= 10;
    } while (v != 0);
    semihosting_write(handle, text + i, sizeof text - i);
}

// Reads the whole host file into a heap buffer that the lexer frees when it is done.
void reader_for_host_file(hv_reader_t *reader, const char *path) {
    int handle = semihosting_open_read(path);
    if (handle < 0) {
        hv_raise_OSError(HV_ENOENT);
    }
    long size = semihosting_file_length(handle);
    uint8_t *buf = nullptr;
    nlr_buf_t nlr;
    if (size >= 0 && nlr_push(&nlr) == 0) {
        buf = m_new(uint8_t, (size_t)size + 1);
        nlr_pop();
    } else {
        semihosting_close(handle);
        if (size < 0) hv_raise_OSError(HV_EIO);
        nlr_jump(nlr.ret_val);
    }
    long got = semihosting_read(handle, buf, (size_t)size);
    semihosting_close(handle);
    if (got != size) {
        m_del(uint8_t, buf, (size_t)size + 1);
        hv_raise_OSError(HV_EIO);
    }
    hv_reader_new_mem(reader, buf, (size_t)size, (size_t)size + 1);
}

// Printing runs user code (__str__, __repr__); an exception raised there must not escape.
void print_guarded(hv_obj_t obj, bool exception) {
    nlr_buf_t nlr;
    if (nlr_push(&nlr) == 0) {
        if (exception) {
            hv_obj_print_exception(&hv_plat_print, obj);
        } else {
            hv_obj_print_helper(&hv_plat_print, obj, PRINT_STR);
            hv_print_str(&hv_plat_print, "\n");
        }
        nlr_pop();
    } else {
        hv_print_str(&hv_plat_print, "\n");
    }
}

// The exit status of a run that ended with `exc`.
int status_of(hv_obj_t exc) {
    if (!hv_obj_exception_match(exc, HV_OBJ_FROM_PTR(&hv_type_SystemExit))) {
        print_guarded(exc, true);
        return 1;
    }
    hv_obj_t value = hv_obj_exception_get_value(exc);
    if (value == hv_const_none) {
        return 0;
    }
    if (hv_obj_is_small_int(value) || hv_obj_is_type(value, &hv_type_int)) {
        return (int)(hv_obj_get_int_truncated(value) & 0xff);
    }
    print_guarded(value, false);
    return 1;
}

// Between the handler and the code that may jump to it only plain words live on this frame.
int run_program(const char *path) {
    nlr_buf_t nlr;
    if (nlr_push(&nlr) == 0) {
        hv_reader_t reader;
        reader_for_host_file(&reader, path);
        qstr source_name = qstr_from_str("code.py");
        hv_lexer_t *lex = hv_lexer_new(source_name, reader);
        hv_store_global(HV_QSTR___file__, hv_obj_new_qstr(source_name));
        hv_parse_tree_t parse_tree = hv_parse(lex, HV_PARSE_FILE_INPUT);
        hv_obj_t module_fun = hv_compile(&parse_tree, source_name, false);
        gc_collect();
        hv_call_function_0(module_fun);
        hv_handle_pending(true);
        nlr_pop();
        return 0;
    }
    hv_handle_pending(false);
    return status_of((hv_obj_t)nlr.ret_val);
}

// Splits the command line into its words in place; answers how many (at most `max`).
int split_words(char *line, char **words, int max) {
    int n = 0;
    for (char *p = line; *p != '\0' && n < max;) {
        while (*p == ' ') *p++ = '\0';
        if (*p == '\0') break;
        words[n++] = p;
        while (*p != '\0' && *p != ' ') p++;
    }
    return n;
}

char command_line[512];

}  // namespace

int main(void) {
    semihosting_init();
    board_init();
    hal_init_arena();
    char *words[3];
    int n = semihosting_command_line(command_line, sizeof command_line) ? split_words(command_line, words, 3) : 0;
    bool count_cycles = n == 3 && strcmp(words[1], "--cycles") == 0;
    if (n != (count_cycles ? 3 : 2)) {
        write_error("usage: ondrel-m33 [--cycles] PROGRAM.py\n");
        return 2;
    }
    const char *path = words[n - 1];

    hv_stack_set_top(_stack_top);
    hv_stack_set_limit(board_stack_bytes - stack_margin);
    void *pystack = hv_hal_heap_area_alloc(pystack_bytes);
    void *heap = hv_hal_heap_area_alloc(heap_start_bytes);
    if (pystack == nullptr || heap == nullptr) {
        write_error("no memory for the heap\n");
        return 2;
    }
    hv_pystack_init(pystack, (uint8_t *)pystack + pystack_bytes);
    gc_init(heap, (uint8_t *)heap + heap_start_bytes);
    hv_init();
    hv_obj_t sys_path = HV_STATE_VM(sys_mutable)[0];
    hv_obj_list_append(sys_path, hv_obj_new_str("/", 1));
    hv_obj_list_append(sys_path, hv_obj_new_str("/lib", 4));

    uint64_t start = board_cycles();
    int status = run_program(path);
    uint64_t cycles = board_cycles() - start;
    if (count_cycles) {
        write_error("cycles: ");
        write_decimal(semihosting_stderr, cycles);
        write_error("\n");
    }
    return status;
}
