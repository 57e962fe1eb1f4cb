// The console line editor (see readline.h).
#include "shared/readline/readline.h"

#include <string.h>

#include "py/misc.h"
#include "py/state.h"

namespace {

constexpr size_t HISTORY_SIZE = HV_ARRAY_SIZE(hv_state_ctx.vm.readline_hist);
static_assert(HISTORY_SIZE == 8, "the history holds 8 entries");

bool is_cont_byte(uint8_t b) { return (b & 0xC0) == 0x80; }

// Continuation bytes a lead byte needs.
uint8_t cont_bytes_needed(uint8_t lead) {
    if (lead >= 0xC0 && lead <= 0xDF) return 1;
    if (lead >= 0xE0 && lead <= 0xEF) return 2;
    if (lead >= 0xF0 && lead <= 0xF7) return 3;
    return 0;
}

// Characters (lead bytes) among n bytes.
size_t char_count(const char *s, size_t n) {
    size_t chars = 0;
    for (size_t i = 0; i < n; ++i) {
        chars += !is_cont_byte((uint8_t)s[i]);
    }
    return chars;
}

void write(const readline_io_t *io, const char *s, size_t n) {
    if (n > 0) {
        io->out->print_strn(io->out->data, s, n);
    }
}

void write_str(const readline_io_t *io, const char *s) { write(io, s, strlen(s)); }

}  // namespace

void readline_move_cursor_back_with(const readline_io_t *io, size_t n) {
    if (n == 0) {
        return;
    }
    if (n <= 4) {
        write(io, "\b\b\b\b", n);
    } else {
        hv_printf(io->out, "\x1b[%uD", (unsigned)n);
    }
}

namespace {

hv_obj_t *history() { return HV_STATE_VM(readline_hist); }

// One edit's redraw. The text has already changed; `back_chars` columns and `back_bytes` bytes are what the
// cursor moves back over before the change point, `forward` the bytes inserted at it. `old_chars` is the
// line's character count before the edit: a shorter line erases the rest of the terminal line.
void redraw(
    readline_t *rl, const readline_io_t *io, size_t old_chars, size_t back_chars, size_t back_bytes, size_t forward) {
    readline_move_cursor_back_with(io, back_chars);
    rl->cursor_pos -= back_bytes;
    vstr_t *line = rl->line;
    if (char_count(line->buf, line->len) < old_chars) {
        write_str(io, "\x1b[K");
    }
    write(io, line->buf + rl->cursor_pos, line->len - rl->cursor_pos);
    size_t after = rl->cursor_pos + forward;
    readline_move_cursor_back_with(io, char_count(line->buf + after, line->len - after));
    rl->cursor_pos = after;
}

// Start of the character that ends just before byte `pos` (not before `floor`).
size_t char_start_before(const readline_t *rl, size_t pos, size_t floor) {
    do {
        --pos;
    } while (pos > floor && is_cont_byte((uint8_t)rl->line->buf[pos]));
    return pos;
}

// End of the character that starts at byte `pos`.
size_t char_end_after(const readline_t *rl, size_t pos) {
    size_t len = rl->line->len;
    do {
        ++pos;
    } while (pos < len && is_cont_byte((uint8_t)rl->line->buf[pos]));
    return pos;
}

// Replaces the editable text by `text` (or nothing) with the cursor at its end.
void replace_line(readline_t *rl, const readline_io_t *io, size_t old_chars, const char *text) {
    size_t back_bytes = rl->cursor_pos - rl->orig_line_len;
    size_t back_chars = char_count(rl->line->buf + rl->orig_line_len, back_bytes);
    rl->line->len = rl->orig_line_len;
    size_t n = 0;
    if (text != nullptr) {
        n = strlen(text);
        vstr_add_strn(rl->line, text, n);
    }
    // The text changed behind the cursor: step back first, then write from the change point.
    readline_move_cursor_back_with(io, back_chars);
    rl->cursor_pos = rl->orig_line_len;
    redraw(rl, io, old_chars, 0, 0, n);
}

void cursor_home(readline_t *rl, const readline_io_t *io) {
    size_t n = rl->cursor_pos - rl->orig_line_len;
    readline_move_cursor_back_with(io, char_count(rl->line->buf + rl->orig_line_len, n));
    rl->cursor_pos = rl->orig_line_len;
}

void cursor_end(readline_t *rl, const readline_io_t *io) {
    write(io, rl->line->buf + rl->cursor_pos, rl->line->len - rl->cursor_pos);
    rl->cursor_pos = rl->line->len;
}

// Cursor left and right move by one whole character (one terminal column).
void cursor_left(readline_t *rl, const readline_io_t *io) {
    if (rl->cursor_pos > rl->orig_line_len) {
        rl->cursor_pos = char_start_before(rl, rl->cursor_pos, rl->orig_line_len);
        readline_move_cursor_back_with(io, 1);
    }
}

void cursor_right(readline_t *rl, const readline_io_t *io) {
    if (rl->cursor_pos < rl->line->len) {
        size_t end = char_end_after(rl, rl->cursor_pos);
        write(io, rl->line->buf + rl->cursor_pos, end - rl->cursor_pos);
        rl->cursor_pos = end;
    }
}

void history_older(readline_t *rl, const readline_io_t *io, size_t old_chars) {
    if (rl->hist_cur < (int)HISTORY_SIZE - 1 && history()[rl->hist_cur + 1] != HV_OBJ_NULL) {
        ++rl->hist_cur;
        replace_line(rl, io, old_chars, (const char *)history()[rl->hist_cur]);
    }
}

void history_newer(readline_t *rl, const readline_io_t *io, size_t old_chars) {
    if (rl->hist_cur >= 0) {
        --rl->hist_cur;
        replace_line(rl, io, old_chars, rl->hist_cur >= 0 ? (const char *)history()[rl->hist_cur] : nullptr);
    }
}

void backspace(readline_t *rl, const readline_io_t *io, size_t old_chars) {
    size_t orig = rl->orig_line_len;
    if (rl->cursor_pos <= orig) {
        return;
    }
    const char *buf = rl->line->buf;
    bool only_spaces = true;
    for (size_t i = orig; i < rl->cursor_pos; ++i) {
        only_spaces &= buf[i] == ' ';
    }
    size_t chars = only_spaces && rl->cursor_pos - orig >= 4 ? 4 : 1;
    size_t start = rl->cursor_pos;
    for (size_t i = 0; i < chars; ++i) {
        start = char_start_before(rl, start, orig);
    }
    size_t bytes = rl->cursor_pos - start;
    vstr_cut_out_bytes(rl->line, start, bytes);
    redraw(rl, io, old_chars, chars, bytes, 0);
}

void delete_under_cursor(readline_t *rl, const readline_io_t *io, size_t old_chars) {
    if (rl->cursor_pos < rl->line->len) {
        size_t end = char_end_after(rl, rl->cursor_pos);
        vstr_cut_out_bytes(rl->line, rl->cursor_pos, end - rl->cursor_pos);
        redraw(rl, io, old_chars, 0, 0, 0);
    }
}

void insert_text(readline_t *rl, const readline_io_t *io, size_t old_chars, const char *text, size_t n) {
    for (size_t i = 0; i < n; ++i) {
        vstr_ins_byte(rl->line, rl->cursor_pos + i, (uint8_t)text[i]);
    }
    redraw(rl, io, old_chars, 0, 0, n);
}

// The prompt and the whole editable line again, cursor where it was (after a clear screen or a list).
void rewrite_line(readline_t *rl, const readline_io_t *io, size_t old_chars) {
    write_str(io, rl->prompt);
    write(io, rl->line->buf + rl->orig_line_len, rl->cursor_pos - rl->orig_line_len);
    redraw(rl, io, old_chars, 0, 0, 0);
}

void complete(readline_t *rl, const readline_io_t *io, size_t old_chars) {
    const char *completion = nullptr;
    size_t n =
        io->complete(rl->line->buf + rl->orig_line_len, rl->cursor_pos - rl->orig_line_len, io->out, &completion);
    if (n == (size_t)-1) {
        rewrite_line(rl, io, 0);
    } else if (n > 0) {
        insert_text(rl, io, old_chars, completion, n);
    }
}

// A byte that becomes part of the text. A character's bytes are inserted as they come, the lead byte at
// the cursor and each continuation byte after it; the display and the cursor move once it is complete.
void insert_byte(readline_t *rl, const readline_io_t *io, size_t old_chars, uint8_t b) {
    if (is_cont_byte(b) && rl->utf8_cont_chars != READLINE_NO_CHAR) {
        ++rl->utf8_cont_chars;
        vstr_ins_byte(rl->line, rl->cursor_pos + rl->utf8_cont_chars, b);
    } else {
        rl->utf8_cont_chars = 0;  // a lead byte, or a stray continuation byte standing for itself
        vstr_ins_byte(rl->line, rl->cursor_pos, b);
    }
    if (rl->utf8_cont_chars >= cont_bytes_needed((uint8_t)rl->line->buf[rl->cursor_pos])) {
        size_t n = 1 + rl->utf8_cont_chars;
        rl->utf8_cont_chars = READLINE_NO_CHAR;
        redraw(rl, io, old_chars, 0, 0, n);
    }
}

// A character cut short by another key is shown as far as it came.
void finish_partial_char(readline_t *rl, const readline_io_t *io) {
    if (rl->utf8_cont_chars != READLINE_NO_CHAR) {
        size_t n = 1 + rl->utf8_cont_chars;
        rl->utf8_cont_chars = READLINE_NO_CHAR;
        redraw(rl, io, 0, 0, 0, n);
    }
}

}  // namespace

void readline_init0(void) { memset(history(), 0, HISTORY_SIZE * sizeof(hv_obj_t)); }

void readline_push_history(const char *text) {
    if (text[0] == 0) {
        return;
    }
    hv_obj_t *hist = history();
    if (hist[0] != HV_OBJ_NULL && strcmp(text, (const char *)hist[0]) == 0) {
        return;
    }
    size_t n = strlen(text) + 1;
    char *copy = (char *)m_malloc_maybe_without_collect(n);
    if (copy == nullptr) {
        return;  // no memory: the line is simply not remembered
    }
    memcpy(copy, text, n);
    memmove(hist + 1, hist, (HISTORY_SIZE - 1) * sizeof(hv_obj_t));
    hist[0] = HV_OBJ_FROM_PTR(copy);
}

void readline_auto_indent_with(readline_t *rl, const readline_io_t *io) {
    if (!(rl->auto_indent_state & AUTO_INDENT_ENABLED)) {
        return;
    }
    vstr_t *line = rl->line;
    if (line->len < 2 || line->buf[line->len - 1] != '\n') {
        return;
    }
    // The previous line: from the "\n" before it (or the start) to the final "\n".
    size_t end = line->len - 1;
    size_t start = end;
    while (start > 0 && line->buf[start - 1] != '\n') {
        --start;
    }
    size_t spaces = 0;
    while (start + spaces < end && line->buf[start + spaces] == ' ') {
        ++spaces;
    }
    if (start + spaces == end && start > 0) {
        // Blank previous line: after a second blank line in a row, indent no more.
        size_t prev_end = start - 1;
        size_t prev_start = prev_end;
        while (prev_start > 0 && line->buf[prev_start - 1] != '\n') {
            --prev_start;
        }
        bool prev_blank = true;
        for (size_t i = prev_start; i < prev_end; ++i) {
            prev_blank &= line->buf[i] == ' ';
        }
        if (prev_blank) {
            return;
        }
    }
    size_t levels = spaces / 4 + (end > start && line->buf[end - 1] == ':' ? 1 : 0);
    for (size_t i = 0; i < levels; ++i) {
        vstr_add_strn(line, "    ", 4);
        write(io, "    ", 4);
        rl->cursor_pos += 4;
        rl->auto_indent_state |= AUTO_INDENT_JUST_ADDED;
    }
}

void readline_init_with(readline_t *rl, const readline_io_t *io, vstr_t *line, const char *prompt) {
    rl->line = line;
    rl->orig_line_len = line->len;
    rl->escape_seq = ESEQ_NONE;
    rl->escape_seq_buf[0] = 0;
    rl->hist_cur = -1;
    rl->cursor_pos = line->len;
    rl->utf8_cont_chars = READLINE_NO_CHAR;
    rl->prompt = prompt;
    rl->auto_indent_state &= AUTO_INDENT_ENABLED;
    if (line->len == 0) {
        rl->auto_indent_state = AUTO_INDENT_ENABLED;
    }
    write_str(io, prompt);
    readline_auto_indent_with(rl, io);
}

int readline_process_char_with(readline_t *rl, const readline_io_t *io, int c) {
    vstr_t *line = rl->line;
    size_t old_chars = char_count(line->buf, line->len);

    if (rl->escape_seq == ESEQ_ESC) {
        rl->escape_seq = c == '[' ? ESEQ_ESC_BRACKET : c == 'O' ? ESEQ_ESC_O : ESEQ_NONE;
        return READLINE_CONTINUE;
    }
    if (rl->escape_seq == ESEQ_ESC_BRACKET) {
        if (c >= '0' && c <= '9') {
            rl->escape_seq_buf[0] = (char)c;
            rl->escape_seq = ESEQ_ESC_BRACKET_DIGIT;
            return READLINE_CONTINUE;
        }
        rl->escape_seq = ESEQ_NONE;
        switch (c) {
            case 'A':
                history_older(rl, io, old_chars);
                break;
            case 'B':
                history_newer(rl, io, old_chars);
                break;
            case 'C':
                cursor_right(rl, io);
                break;
            case 'D':
                cursor_left(rl, io);
                break;
            case 'F':
                cursor_end(rl, io);
                break;
            case 'H':
                cursor_home(rl, io);
                break;
            default:
                break;
        }
        return READLINE_CONTINUE;
    }
    if (rl->escape_seq == ESEQ_ESC_BRACKET_DIGIT) {
        rl->escape_seq = ESEQ_NONE;
        if (c == '~') {
            switch (rl->escape_seq_buf[0]) {
                case '1':
                case '7':
                    cursor_home(rl, io);
                    break;
                case '3':
                    delete_under_cursor(rl, io, old_chars);
                    break;
                case '4':
                case '8':
                    cursor_end(rl, io);
                    break;
                default:
                    break;
            }
        }
        return READLINE_CONTINUE;
    }
    if (rl->escape_seq == ESEQ_ESC_O) {
        rl->escape_seq = ESEQ_NONE;
        if (c == 'F') {
            cursor_end(rl, io);
        } else if (c == 'H') {
            cursor_home(rl, io);
        }
        return READLINE_CONTINUE;
    }

    // No escape sequence in progress.
    if (c < 0x80 || c >= 0xC0) {
        finish_partial_char(rl, io);
        old_chars = char_count(line->buf, line->len);
    }
    bool nothing_typed = line->len == rl->orig_line_len;
    if (c >= CHAR_CTRL_A && c <= CHAR_CTRL_E && nothing_typed) {
        return c;
    }
    if (c == CHAR_CTRL_C) {
        return c;
    }
    bool just_indented = rl->auto_indent_state & AUTO_INDENT_JUST_ADDED;
    rl->auto_indent_state &= (uint8_t)~AUTO_INDENT_JUST_ADDED;
    switch (c) {
        case CHAR_CTRL_A:
            cursor_home(rl, io);
            return READLINE_CONTINUE;
        case CHAR_CTRL_E:
            cursor_end(rl, io);
            return READLINE_CONTINUE;
        case CHAR_CTRL_B:
        case CHAR_CTRL_D:
            return READLINE_CONTINUE;
        case CHAR_CTRL_H:
        case CHAR_DEL:
            backspace(rl, io, old_chars);
            return READLINE_CONTINUE;
        case CHAR_CTRL_L:
            write_str(io, "\x1b[;H\x1b[2J");
            rewrite_line(rl, io, 0);
            return READLINE_CONTINUE;
        case CHAR_CR: {
            write_str(io, "\r\n");
            // The history copy needs the text NUL-terminated; the terminator is not part of the line.
            vstr_add_byte(line, 0);
            readline_push_history(line->buf + rl->orig_line_len);
            line->len -= 1;
            return READLINE_LINE_DONE;
        }
        case CHAR_ESC:
            rl->escape_seq = ESEQ_ESC;
            return READLINE_CONTINUE;
        default:
            break;
    }
    if (just_indented && (c == CHAR_TAB || c == ' ')) {
        if (c == ' ') {
            // One space of indentation instead of the level just inserted.
            vstr_cut_tail_bytes(line, 3);
            rl->cursor_pos -= 3;
            readline_move_cursor_back_with(io, 3);
        }
        return READLINE_CONTINUE;
    }
    if (c == CHAR_TAB) {
        bool after_space = rl->cursor_pos > rl->orig_line_len
                           && (line->buf[rl->cursor_pos - 1] == ' ' || line->buf[rl->cursor_pos - 1] == '\t');
        if (after_space) {
            insert_text(rl, io, old_chars, "    ", 4);
        } else {
            complete(rl, io, old_chars);
        }
        return READLINE_CONTINUE;
    }
    if (c < 32 || c > 255) {
        return READLINE_CONTINUE;
    }
    insert_byte(rl, io, old_chars, (uint8_t)c);
    return READLINE_CONTINUE;
}
