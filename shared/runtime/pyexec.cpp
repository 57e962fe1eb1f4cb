// The friendly REPL, the raw REPL and raw paste (see pyexec.h).
//
// Console protocols, as the host sees them:
// - friendly: a banner, the ">>> " prompt with line editing; CTRL-A switches to raw mode, CTRL-B shows the
//   banner again, CTRL-C cancels the input, CTRL-D on an empty line soft-reboots, CTRL-E enters paste mode.
// - raw: "raw REPL; CTRL-B to exit\r\n" and ">"; the host sends a script without echo and CTRL-D; the
//   board answers "OK", the output, 0x04, the error text, 0x04 and ">" again.
// - raw paste: in raw mode the host sends CTRL-E "A" CTRL-A; the board answers "R" 0x01, the window size
//   (two bytes, low first) and 0x01, then 0x01 after every window of bytes it has read.
#include "shared/runtime/pyexec.h"

#include <stdio.h>
#include <string.h>

#include "board_identity.h"
#include "py/gc.h"
#include "py/hvprint.h"
#include "py/nlr.h"
#include "py/objexcept.h"
#include "py/objfun.h"
#include "py/parse.h"
#include "py/runtime.h"
#include "shared/readline/readline.h"
#include "shared/readline/repl.h"
#include "shared/runtime/interrupt_char.h"

pyexec_mode_kind_t pyexec_mode_kind = PYEXEC_MODE_FRIENDLY_REPL;
pyexec_execute_fun_t pyexec_execute = parse_compile_execute;

namespace {

// Exit codes that end a REPL session.
constexpr int ENDS_SESSION = RESULT_FORCED_EXIT | RESULT_RELOAD;

// Console output as it is (these protocols write control bytes, and NUL).
void write_raw(const char *s, size_t n) { hv_hal_stdout_tx_strn(s, n); }

void write_str(const char *s) { write_raw(s, strlen(s)); }

// "Dec 20 2026" (the compiler's build date) as "2026-12-20".
struct build_date_t {
    char text[11];
};
constexpr build_date_t build_date() {
    constexpr const char *d = __DATE__;
    constexpr const char *months = "JanFebMarAprMayJunJulAugSepOctNovDec";
    int month = 0;
    for (int m = 0; m < 12; ++m) {
        if (months[3 * m] == d[0] && months[3 * m + 1] == d[1] && months[3 * m + 2] == d[2]) {
            month = m + 1;
        }
    }
    build_date_t out{};
    out.text[0] = d[7];
    out.text[1] = d[8];
    out.text[2] = d[9];
    out.text[3] = d[10];
    out.text[4] = '-';
    out.text[5] = (char)('0' + month / 10);
    out.text[6] = (char)('0' + month % 10);
    out.text[7] = '-';
    out.text[8] = d[4] == ' ' ? '0' : d[4];
    out.text[9] = d[5];
    out.text[10] = 0;
    return out;
}
constexpr build_date_t BUILD_DATE = build_date();

}  // namespace

void pyexec_print_version_line(const hv_print_t *print) {
    hv_printf(print, "Quenmark Ondrel %s on %s; %s", ONDREL_FIRMWARE_VERSION, BUILD_DATE.text, ONDREL_MACHINE);
}

// ---- Raw paste: the console as a byte source ----

namespace {

hv_unichar_t stdin_readbyte(void *data) {
    hv_reader_stdin_t *r = (hv_reader_stdin_t *)data;
    if (r->eof) {
        return HV_READER_EOF;
    }
    int c = hv_hal_stdin_rx_chr();
    if (c == CHAR_CTRL_C || c == CHAR_CTRL_D) {
        r->eof = true;
        write_raw("\x04", 1);
        if (c == CHAR_CTRL_C) {
            hv_obj_exception_t *kbd = &HV_STATE_VM(hv_kbd_exception);
            kbd->traceback = const_cast<hv_obj_traceback_t *>(&hv_const_empty_traceback_obj);
            nlr_jump(HV_OBJ_FROM_PTR(kbd));
        }
        return HV_READER_EOF;
    }
    if (--r->window_remain == 0) {
        write_raw("\x01", 1);  // the host may send the next window
        r->window_remain = r->window_max;
    }
    return (hv_unichar_t)c;
}

// After the compiler stops early (an error), the rest of the host's paste is read and dropped up to its end.
void stdin_close(void *data) {
    hv_reader_stdin_t *r = (hv_reader_stdin_t *)data;
    if (!r->eof) {
        r->eof = true;
        write_raw("\x04", 1);
        for (;;) {
            int c = hv_hal_stdin_rx_chr();
            if (c == CHAR_CTRL_C || c == CHAR_CTRL_D) {
                break;
            }
        }
    }
}

}  // namespace

void hv_reader_new_stdin(hv_reader_t *reader, hv_reader_stdin_t *stdin_reader, uint16_t window) {
    stdin_reader->eof = false;
    stdin_reader->window_max = window;
    stdin_reader->window_remain = window;
    reader->data = stdin_reader;
    reader->readbyte = stdin_readbyte;
    reader->close = stdin_close;
}

// ---- Raw REPL ----

namespace {

int raw_paste(void) {
    // Accepted, the window size low byte first, and the first window.
    static const char accept[] = {
        'R', 0x01, (char)(PYEXEC_RAW_PASTE_WINDOW & 0xFF), (char)(PYEXEC_RAW_PASTE_WINDOW >> 8), 0x01};
    write_raw(accept, sizeof accept);
    hv_reader_stdin_t stdin_reader;
    hv_reader_t reader;
    hv_reader_new_stdin(&reader, &stdin_reader, PYEXEC_RAW_PASTE_WINDOW);
    return pyexec_execute(&reader, HV_PARSE_FILE_INPUT, EXEC_ECHO_EOF | EXEC_SOURCE_READER, nullptr);
}

}  // namespace

int pyexec_raw_repl(void) {
    vstr_t line;
    vstr_init(&line, 32);
banner:
    write_str("raw REPL; CTRL-B to exit\r\n");
    for (;;) {
        vstr_reset(&line);
        write_str(">");
        for (;;) {
            int c = hv_hal_stdin_rx_chr();
            if (c == CHAR_CTRL_A) {
                if (line.len >= 1 && line.buf[0] == CHAR_CTRL_E) {
                    if (line.len == 2 && line.buf[1] == 'A') {
                        int ret = raw_paste();
                        if (ret & RESULT_FORCED_EXIT) {
                            vstr_clear(&line);
                            return ret;
                        }
                    } else {
                        write_raw("R\x00", 2);  // raw paste refused
                    }
                    vstr_reset(&line);
                    write_str(">");
                    continue;
                }
                goto banner;
            }
            if (c == CHAR_CTRL_B) {
                write_str("\r\n");
                vstr_clear(&line);
                pyexec_mode_kind = PYEXEC_MODE_FRIENDLY_REPL;
                return 0;
            }
            if (c == CHAR_CTRL_C) {
                vstr_reset(&line);
                continue;
            }
            if (c == CHAR_CTRL_D) {
                break;
            }
            vstr_add_byte(&line, (uint8_t)c);
        }
        write_str("OK");
        if (line.len == 0) {
            write_str("\r\n");
            vstr_clear(&line);
            return RESULT_FORCED_EXIT;
        }
        int ret = pyexec_execute(&line, HV_PARSE_FILE_INPUT, EXEC_ECHO_EOF | EXEC_SOURCE_VSTR, nullptr);
        if (ret & ENDS_SESSION) {
            vstr_clear(&line);
            return ret;
        }
    }
}

// ---- Friendly REPL ----

namespace {

void print_banner(void) {
    hv_print_str(&hv_plat_print, "\r\n");
    pyexec_print_version_line(&hv_plat_print);
    hv_print_str(&hv_plat_print, "\r\n");
}

// Reads one line; an exception that becomes pending while waiting is printed and the line, as far as it
// got, counts as entered.
int read_line(vstr_t *line, const char *prompt) {
    int ret;
    nlr_buf_t nlr;
    if (nlr_push(&nlr) == 0) {
        ret = readline(line, prompt);
        nlr_pop();
    } else {
        hv_handle_pending(false);
        hv_print_str(&hv_plat_print, "\r\n");
        hv_obj_print_exception(&hv_plat_print, (hv_obj_t)nlr.ret_val);
        ret = READLINE_LINE_DONE;
    }
    return ret;
}

// Paste mode: everything up to CTRL-D, echoed, one "=== " prompt per line. False when CTRL-C cancels it.
bool paste_mode(vstr_t *line) {
    hv_print_str(&hv_plat_print, "\r\npaste mode; Ctrl-C to cancel, Ctrl-D to finish\r\n=== ");
    vstr_reset(line);
    for (;;) {
        int c = hv_hal_stdin_rx_chr();
        if (c == CHAR_CTRL_C) {
            return false;
        }
        if (c == CHAR_CTRL_D) {
            hv_print_str(&hv_plat_print, "\r\n");
            return true;
        }
        vstr_add_byte(line, (uint8_t)c);
        if (c == CHAR_CR) {
            hv_print_str(&hv_plat_print, "\r\n=== ");
        } else {
            char b = (char)c;
            write_raw(&b, 1);
        }
    }
}

}  // namespace

int pyexec_friendly_repl(void) {
    vstr_t line;
    vstr_init(&line, 32);
    print_banner();
    for (;;) {
        if (gc_is_locked()) {
            HV_STATE_THREAD(gc_lock_depth) = 0;
        }
        vstr_reset(&line);
        int ret = read_line(&line, ">>> ");
        int input_kind = HV_PARSE_SINGLE_INPUT;
        if (ret == CHAR_CTRL_A) {
            hv_print_str(&hv_plat_print, "\r\n");
            vstr_clear(&line);
            pyexec_mode_kind = PYEXEC_MODE_RAW_REPL;
            return 0;
        } else if (ret == CHAR_CTRL_B) {
            hv_print_str(&hv_plat_print, "\r\n");
            print_banner();
            continue;
        } else if (ret == CHAR_CTRL_C) {
            hv_print_str(&hv_plat_print, "\r\n");
            continue;
        } else if (ret == CHAR_CTRL_D) {
            hv_print_str(&hv_plat_print, "\r\n");
            vstr_clear(&line);
            return RESULT_FORCED_EXIT;
        } else if (ret == CHAR_CTRL_E) {
            if (!paste_mode(&line)) {
                continue;
            }
            input_kind = HV_PARSE_FILE_INPUT;
        } else {
            if (line.len == 0) {
                continue;
            }
            // Continuation lines until the statement is complete; CTRL-C drops it, CTRL-D ends it as it is.
            bool cancelled = false;
            while (hv_repl_continue_with_input(vstr_null_terminated_str(&line))) {
                vstr_add_byte(&line, '\n');
                ret = read_line(&line, "... ");
                if (ret == CHAR_CTRL_C) {
                    hv_print_str(&hv_plat_print, "\r\n");
                    cancelled = true;
                    break;
                }
                if (ret != READLINE_LINE_DONE) {
                    break;
                }
            }
            if (cancelled) {
                continue;
            }
        }
        // 0x02 has no effect; it is passed as the REPL always has.
        ret = pyexec_execute(&line, input_kind, EXEC_SOURCE_VSTR | EXEC_IS_REPL | 0x02, nullptr);
        if (ret & ENDS_SESSION) {
            vstr_clear(&line);
            return ret;
        }
    }
}
