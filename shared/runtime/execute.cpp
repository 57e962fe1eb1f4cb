// The execution routine: compiles and runs one source and classifies how it ended.
#include <string.h>

#include "py/compile.h"
#include "py/gc.h"
#include "py/hvprint.h"
#include "py/lexer.h"
#include "py/parse.h"
#include "py/runtime.h"
#include "shared/runtime/interrupt_char.h"
#include "shared/runtime/pyexec.h"
#include "supervisor/serial.h"

namespace {

void write_eof() { hv_hal_stdout_tx_strn("\x04", 1); }

hv_lexer_t *lexer_for(const void *source, unsigned exec_flags) {
    if (exec_flags & EXEC_SOURCE_VSTR) {
        const vstr_t *vstr = (const vstr_t *)source;
        return hv_lexer_new_from_str_len(HV_QSTR__lt_stdin_gt_, vstr->buf, vstr->len, 0);
    }
    if (exec_flags & EXEC_SOURCE_FILENAME) {
        return hv_lexer_new_from_file(qstr_from_str((const char *)source));
    }
    if (exec_flags & EXEC_SOURCE_READER) {
        return hv_lexer_new(HV_QSTR__lt_stdin_gt_, *(const hv_reader_t *)source);
    }
    return (hv_lexer_t *)const_cast<void *>(source);
}

// Printing runs user code (__str__, __repr__); an exception raised there must not escape the routine.
void print_exception_guarded(hv_obj_t exc) {
    nlr_buf_t nlr;
    if (nlr_push(&nlr) == 0) {
        hv_obj_print_exception(&hv_plat_print, exc);
        nlr_pop();
    } else {
        hv_print_str(&hv_plat_print, "\n");
    }
}

void print_value_guarded(hv_obj_t value) {
    nlr_buf_t nlr;
    if (nlr_push(&nlr) == 0) {
        hv_obj_print_helper(&hv_plat_print, value, PRINT_STR);
        nlr_pop();
    }
    hv_print_str(&hv_plat_print, "\n");
}

}  // namespace

// Between the handler below and the code that may jump to it only plain words live on this frame.
int parse_compile_execute(const void *source, int input_kind, unsigned exec_flags, pyexec_result_t *result) {
    int ret = 0;
    nlr_buf_t nlr;
    if (nlr_push(&nlr) == 0) {
        hv_lexer_t *lex = lexer_for(source, exec_flags);
        qstr source_name = lex->source_name;
        if (input_kind == HV_PARSE_FILE_INPUT) {
            hv_store_global(HV_QSTR___file__, hv_obj_new_qstr(source_name));
        }
        hv_parse_tree_t parse_tree = hv_parse(lex, (hv_parse_input_kind_t)input_kind);
        hv_obj_t module_fun = hv_compile(&parse_tree, source_name, (exec_flags & EXEC_IS_REPL) != 0);
        if (input_kind == HV_PARSE_FILE_INPUT) {
            gc_collect();
        }
        if (!(exec_flags & EXEC_NO_INTERRUPT)) {
            hv_hal_set_interrupt_char(3);
            // Code typed at the console: a CTRL-C sent right behind it came while nothing was armed (as the
            // code was read and compiled) and waits in the receive queue; it stops the code all the same.
            // Bytes queued before a file runs are input typed ahead for the program and stay its own.
            if (exec_flags & (EXEC_SOURCE_VSTR | EXEC_SOURCE_READER)) {
                serial_handle_queued_interrupt_char();
            }
        }
        hv_call_function_0(module_fun);
        hv_hal_set_interrupt_char(-1);
        hv_handle_pending(true);
        nlr_pop();
        if (exec_flags & EXEC_ECHO_EOF) {
            write_eof();
        }
    } else {
        hv_obj_t exc = (hv_obj_t)nlr.ret_val;
        hv_hal_set_interrupt_char(-1);
        hv_handle_pending(false);
        if (exec_flags & EXEC_SOURCE_READER) {
            const hv_reader_t *reader = (const hv_reader_t *)source;
            reader->close(reader->data);
        }
        if (exec_flags & EXEC_ECHO_EOF) {
            write_eof();
        }
        if (hv_obj_exception_match(exc, HV_OBJ_FROM_PTR(&hv_type_SystemExit))) {
            hv_obj_t value = hv_obj_exception_get_value(exc);
            hv_int_t exit_value = 0;
            if (value == hv_const_none) {
                exit_value = 0;
            } else if (hv_obj_is_small_int(value) || hv_obj_is_type(value, &hv_type_int)) {
                exit_value = hv_obj_get_int_truncated(value);
            } else {
                print_value_guarded(value);
                exit_value = 1;
            }
            // The exit value keeps to its byte so that it cannot set the other result flags.
            ret = RESULT_FORCED_EXIT | (int)(exit_value & 0xff);
        } else if (exc == HV_OBJ_FROM_PTR(&HV_STATE_VM(hv_reload_exception))) {
            ret = RESULT_RELOAD;
        } else {
            print_exception_guarded(exc);
            if (hv_obj_exception_match(exc, HV_OBJ_FROM_PTR(&hv_type_KeyboardInterrupt))) {
                ret = RESULT_KEYBOARD_INTERRUPT;
            } else {
                ret = RESULT_EXCEPTION;
            }
        }
        if (result != nullptr) {
            result->exception = exc;
            result->exception_line = -1;
            if (hv_obj_is_exception_instance(exc)) {
                size_t n;
                size_t *values;
                hv_obj_exception_get_traceback(exc, &n, &values);
                if (n >= 3) {
                    result->exception_line = (int32_t)values[1];
                    const char *file = qstr_str(values[0]);
                    strncpy(result->exception_filename, file, sizeof(result->exception_filename) - 1);
                    result->exception_filename[sizeof(result->exception_filename) - 1] = '\0';
                }
            }
        }
    }
    if (result != nullptr) {
        result->return_code = ret;
    }
    if (exec_flags & EXEC_ECHO_EOF) {
        write_eof();
    }
    return ret;
}
