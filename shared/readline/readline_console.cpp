// The line editor on the console: the static editor state, console output and the interpreter's names.
#include "shared/readline/readline.h"
#include "shared/readline/repl.h"
#include "shared/runtime/interrupt_char.h"
#include "py/hal.h"

// Runs the editing core on one shared state, which readline_init must set up before bytes are
// processed; its auto-indent flag carries over from a statement's first line to the continuation
// lines.
readline_t rl;

const readline_io_t readline_console_io = {&hv_plat_print, hv_repl_autocomplete};

void readline_init(vstr_t *line, const char *prompt) { readline_init_with(&rl, &readline_console_io, line, prompt); }

int readline_process_char(int c) { return readline_process_char_with(&rl, &readline_console_io, c); }

void readline_auto_indent(void) { readline_auto_indent_with(&rl, &readline_console_io); }

void hv_hal_move_cursor_back(unsigned n) { readline_move_cursor_back_with(&readline_console_io, n); }

int readline(vstr_t *line, const char *prompt) {
    readline_init(line, prompt);
    for (;;) {
        int r = readline_process_char(hv_hal_stdin_rx_chr());
        // Control codes end the loop too: CTRL-C returns 3 with the text typed so far still in
        // `line`.
        if (r != READLINE_CONTINUE) {
            return r;
        }
    }
}
