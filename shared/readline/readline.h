// The console line editor of the REPL: cursor keys, home/end, backspace and delete, an 8-entry history,
// tab completion, automatic indentation and multi-line statements.
//
// The editing core is a function of the editor state and one input byte: it edits the line buffer and
// writes its echo (plain bytes and the escape sequences ESC "[K", ESC "[<n>D", ESC "[;H" ESC "[2J") to the
// output print of a readline_io_t. `readline` runs the core on the static state `rl` over the console.
//
// Invariants of a readline_t: orig_line_len <= cursor_pos <= line->len; the bytes before orig_line_len
// (earlier lines of a statement) are never changed; the terminal cursor stands after the characters
// orig_line_len .. cursor_pos of the line, which follow the prompt.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "py/hvprint.h"

// Console bytes with a meaning to the editor and the REPLs.
enum : int {
    CHAR_CTRL_A = 1,
    CHAR_CTRL_B = 2,
    CHAR_CTRL_C = 3,
    CHAR_CTRL_D = 4,
    CHAR_CTRL_E = 5,
    CHAR_CTRL_H = 8,
    CHAR_TAB = 9,
    CHAR_CTRL_L = 12,
    CHAR_CR = 13,
    CHAR_ESC = 27,
    CHAR_DEL = 127,
};

// Escape-sequence states.
enum : int {
    ESEQ_NONE = 0,
    ESEQ_ESC = 1,                // ESC received
    ESEQ_ESC_BRACKET = 2,        // ESC "["
    ESEQ_ESC_BRACKET_DIGIT = 3,  // ESC "[" digit, waiting for "~"
    ESEQ_ESC_O = 4,              // ESC "O"
};

// Bits of auto_indent_state.
enum : uint8_t {
    AUTO_INDENT_ENABLED = 1,     // set when a line starts empty; kept for the statement's continuation lines
    AUTO_INDENT_JUST_ADDED = 2,  // indentation was just inserted automatically
};

typedef struct readline_t {
    vstr_t *line;             // the text being edited, possibly after earlier lines of a statement
    size_t orig_line_len;     // length of `line` when this line began; nothing before it is editable
    int escape_seq;           // ESEQ_*
    int hist_cur;             // history entry shown, -1 for none
    size_t cursor_pos;        // byte offset into `line`
    uint8_t utf8_cont_chars;  // continuation bytes received so far of the character being typed, or
                              // READLINE_NO_CHAR when no character is in progress
    char escape_seq_buf[1];   // the digit of ESC "[" digit "~"
    uint8_t auto_indent_state;
    const char *prompt;  // for redrawing
} readline_t;

inline constexpr uint8_t READLINE_NO_CHAR = 0xFF;

// Results of readline and readline_process_char besides the control codes 1 to 5.
inline constexpr int READLINE_CONTINUE = -1;
inline constexpr int READLINE_LINE_DONE = 0;

// Completion of the word before the cursor (see shared/readline/repl.h): answers the number of bytes of
// *completion to insert, 0 for none, or (size_t)-1 after printing a list of candidates.
typedef size_t (*readline_complete_fun_t)(
    const char *text, size_t len, const hv_print_t *print, const char **completion);

// Where the editor's echo goes and how it completes names.
typedef struct readline_io_t {
    const hv_print_t *out;
    readline_complete_fun_t complete;
} readline_io_t;

// The editing core on an explicit state.
void readline_init_with(readline_t *rl, const readline_io_t *io, vstr_t *line, const char *prompt);
int readline_process_char_with(readline_t *rl, const readline_io_t *io, int c);
void readline_auto_indent_with(readline_t *rl, const readline_io_t *io);
void readline_move_cursor_back_with(const readline_io_t *io, size_t n);

// The console editor (readline_console.cpp): the static state `rl`, the console output and the
// interpreter's names.
extern readline_t rl;
extern const readline_io_t readline_console_io;
// Clears the history (at the start of every run).
void readline_init0(void);
void readline_init(vstr_t *line, const char *prompt);
// Answers READLINE_CONTINUE until the byte completes the line (READLINE_LINE_DONE) or is a control code:
// 1 to 5 (CTRL-A to CTRL-E) on an empty line, 3 (CTRL-C) at any time.
int readline_process_char(int c);
// Reads one line from the console into `line` (appending), echoing and editing as it goes.
int readline(vstr_t *line, const char *prompt);
// Remembers `text` as the newest history entry (not when empty or equal to the newest).
void readline_push_history(const char *text);
// Indents a continuation line like the line before it (one more level after a ":").
void readline_auto_indent(void);
// Moves the terminal cursor back n columns.
void hv_hal_move_cursor_back(unsigned n);
