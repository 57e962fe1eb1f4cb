// Random editing sessions against a model terminal: after every key, what the echoed bytes drew must be
// the prompt and the line, with the terminal cursor where the editor's cursor is.
#include <gtest/gtest.h>
#include <string.h>

#include <string>
#include <vector>

#include "py/state.h"
#include "shared/readline/readline.h"
#include "tests/unit/heap/heap_fixture.h"

namespace {

// A one-line terminal: cells of whole UTF-8 characters and a cursor column.
struct Terminal {
    std::vector<std::string> cells;
    size_t col = 0;
    // Holds the bytes from ESC on; while it is not empty, put() sends each byte here instead of
    // drawing it.
    std::string pending_esc;  // an escape sequence being received
    size_t cont_left = 0;     // continuation bytes the last character still takes

    void put(unsigned char b) {
        if (!pending_esc.empty() || b == 0x1b) {
            pending_esc += (char)b;
            finish_escape();
            return;
        }
        // A continuation byte joins the cell just left of the cursor, so a multi-byte character
        // takes one column. One that arrives with cont_left at 0 falls through and gets a cell of
        // its own.
        if (cont_left > 0 && (b & 0xC0) == 0x80) {
            cells[col - 1] += (char)b;
            --cont_left;
            return;
        }
        if (b == '\b') {
            ASSERT_GT(col, 0u) << "backspace at column 0";
            --col;
            return;
        }
        ASSERT_GE(b, 0x20) << "unexpected control byte " << (int)b;
        std::string cell(1, (char)b);
        if (col < cells.size()) {
            cells[col] = cell;
        } else {
            cells.push_back(cell);
        }
        ++col;
        // The lead byte tells how many bytes follow: 0xE2 of the euro sign gives 2, so 0x82 and
        // 0xAC go into the same cell.
        cont_left = b >= 0xF0 ? 3 : b >= 0xE0 ? 2 : b >= 0xC0 ? 1 : 0;
    }
    void finish_escape() {
        const std::string &e = pending_esc;
        // ESC and the byte after it never end a sequence; from the third byte on, a letter does.
        if (e.size() < 3) return;
        char last = e.back();
        if (!(last >= 'A' && last <= 'Z') && !(last >= 'a' && last <= 'z')) return;
        if (e == "\x1b[K") {
            // Erases from the cursor to the end; min() keeps resize() from adding empty cells.
            cells.resize(std::min(col, cells.size()));
        } else if (e == "\x1b[;H") {
            col = 0;
        } else if (e == "\x1b[2J") {
            cells.clear();
        } else if (last == 'D') {
            // The count starts after ESC and "[", and atoi stops at the letter: "\x1b[12D" moves
            // back 12 columns.
            size_t n = (size_t)atoi(e.c_str() + 2);
            ASSERT_LE(n, col) << "cursor moved back past column 0";
            col -= n;
        } else {
            ADD_FAILURE() << "unexpected escape sequence";
        }
        pending_esc.clear();
    }
};

// Global because the print callback gets a null data pointer; new_line() replaces it for each
// line.
Terminal term;
void to_terminal(void *, const char *s, size_t n) {
    for (size_t i = 0; i < n; ++i) term.put((unsigned char)s[i]);
}
const hv_print_t terminal_print = {nullptr, to_terminal};

// Completion offers "uux" after a "q", nothing otherwise.
size_t complete_q(const char *text, size_t len, const hv_print_t *, const char **completion) {
    if (len > 0 && text[len - 1] == 'q') {
        *completion = "uux";
        return 3;
    }
    return 0;
}
const readline_io_t io = {&terminal_print, complete_q};

std::vector<std::string> utf8_cells(const char *s, size_t n) {
    std::vector<std::string> cells;
    for (size_t i = 0; i < n; ++i) {
        if (((unsigned char)s[i] & 0xC0) == 0x80 && !cells.empty()) {
            cells.back() += s[i];
        } else {
            cells.emplace_back(1, s[i]);
        }
    }
    return cells;
}

class Screen : public HeapTest {
protected:
    void SetUp() override {
        HeapTest::SetUp();
        readline_init0();
        // Pushed oldest first, so the first cursor-up brings the long entry, and the next one must
        // erase its tail.
        for (const char *h : {"print(1)", "x = \"\xC3\xA9t\xC3\xA9\"", "a very long history entry indeed"}) {
            readline_push_history(h);
        }
        vstr_init(&line, 8);
    }
    void TearDown() override {
        readline_init0();
        HeapTest::TearDown();
    }
    // A first line, or (continuation) the second line of a statement, auto-indented after its ":".
    void new_line(bool continuation) {
        term = Terminal();
        line.len = 0;
        memset(&ed, 0, sizeof ed);
        prompt = ">>> ";
        if (continuation) {
            // Indentation is only added when the editor saw the statement begin on an empty line.
            // This call also draws ">>> ", hence the second fresh terminal below.
            readline_init_with(&ed, &io, &line, prompt);  // the statement started on an empty line
            vstr_add_str(&line, "if x:\n");
            term = Terminal();
            prompt = "... ";
        }
        readline_init_with(&ed, &io, &line, prompt);
    }
    void check(const std::string &keys) {
        ASSERT_LE(ed.orig_line_len, ed.cursor_pos);
        ASSERT_LE(ed.cursor_pos, line.len);
        // In the middle of an escape sequence or a UTF-8 character the editor has not echoed the
        // key yet, so there is nothing to compare.
        if (ed.escape_seq != ESEQ_NONE || ed.utf8_cont_chars != READLINE_NO_CHAR) return;
        std::vector<std::string> want = utf8_cells(prompt, 4);
        std::vector<std::string> text = utf8_cells(line.buf + ed.orig_line_len, line.len - ed.orig_line_len);
        want.insert(want.end(), text.begin(), text.end());
        // Columns count characters, not bytes: with the cursor after "a\xC3\xA9" the column is 4 +
        // 2 = 6.
        size_t want_col = 4 + utf8_cells(line.buf + ed.orig_line_len, ed.cursor_pos - ed.orig_line_len).size();
        ASSERT_GE(term.cells.size(), want.size()) << keys;
        for (size_t i = 0; i < want.size(); ++i) ASSERT_EQ(term.cells[i], want[i]) << "cell " << i << " after " << keys;
        // Leftover blanks are allowed: a space typed right after a four-space indentation shortens
        // it to one space by moving back three columns, without erasing.
        for (size_t i = want.size(); i < term.cells.size(); ++i) ASSERT_EQ(term.cells[i], " ") << keys;
        ASSERT_EQ(term.col, want_col) << keys;
    }

    readline_t ed;
    vstr_t line;
    const char *prompt = ">>> ";
};

TEST_F(Screen, RandomSessionsDrawTheLine) {
    static const char *const keys[] = {"a", "b", "q", " ", "(", "\xC3\xA9", "\xE2\x82\xAC", "\xF0\x9F\x98\x80", "\x7f",
        "\x08", "\t", "\x01", "\x05", "\x02", "\x04", "\x0c", "\x1b[A", "\x1b[B", "\x1b[C", "\x1b[D", "\x1b[F",
        "\x1b[H", "\x1b[1~", "\x1b[3~", "\x1b[4~", "\x1b[7~", "\x1b[8~", "\x1bOH", "\x1bOF", "\x1b[9~", "\x1bx"};
    // A fixed start value makes every run replay the same keys, so a failure can be repeated.
    uint32_t rng = 12345;
    for (int session = 0; session < 400; ++session) {
        bool continuation = session % 2 == 1;
        new_line(continuation);
        std::string typed;
        for (int k = 0; k < 80; ++k) {
            rng = rng * 1664525u + 1013904223u;
            // The low bits of such a generator repeat quickly, so they are dropped. The first step
            // gives 87628868, shifted 342300, modulo 31 keys 29: "\x1b[9~".
            const char *key = keys[(rng >> 8) % HV_ARRAY_SIZE(keys)];
            typed += key;
            int r = READLINE_CONTINUE;
            for (const char *p = key; *p; ++p) {
                r = readline_process_char_with(&ed, &io, (unsigned char)*p);
                // An ASSERT inside check() only leaves check(); this wrapper ends the test as
                // well.
                ASSERT_NO_FATAL_FAILURE(check(typed));
            }
            if (r != READLINE_CONTINUE) {
                new_line(continuation);  // a control key on an empty line ends it
                typed.clear();
            }
        }
    }
}

}  // namespace
