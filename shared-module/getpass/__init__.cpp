// getpass: the prompt, then the console's bytes one at a time, none of them echoed. Enter ends the line,
// backspace and DEL remove the last byte, CTRL-C interrupts, CTRL-D ends the input only when nothing was
// typed; other control bytes, line feed among them, are ignored.
#include "shared-module/getpass/__init__.h"

#include "py/hal.h"
#include "py/objstr.h"
#include "py/runtime.h"

namespace {

constexpr int CHAR_CTRL_C = 3;
constexpr int CHAR_CTRL_D = 4;
constexpr int CHAR_BACKSPACE = 8;
constexpr int CHAR_CR = 13;
constexpr int CHAR_DEL = 127;
constexpr size_t START_BYTES = 16;

}  // namespace

hv_obj_t shared_module_getpass_getpass(hv_obj_t prompt, const hv_print_t *print) {
    if (prompt == hv_const_none) {
        hv_print_str(print, "Password: ");
    } else {
        hv_obj_print_helper(print, prompt, PRINT_STR);
    }
    vstr_t line;
    vstr_init(&line, START_BYTES);
    for (;;) {
        int c = hv_hal_stdin_rx_chr();
        if (c == CHAR_CR) {
            hv_hal_stdout_tx_strn("\r\n", 2);
            return hv_obj_new_str_from_vstr(&line);
        }
        if (c == CHAR_CTRL_C) {
            hv_raise_type(&hv_type_KeyboardInterrupt);
        }
        if (c == CHAR_CTRL_D) {
            if (line.len == 0) {
                hv_raise_type(&hv_type_EOFError);
            }
        } else if (c == CHAR_BACKSPACE || c == CHAR_DEL) {
            if (line.len > 0) {
                vstr_cut_tail_bytes(&line, 1);
            }
        } else if (c >= 32) {
            vstr_add_byte(&line, (uint8_t)c);
        }
    }
}
