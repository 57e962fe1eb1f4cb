// The line editor driven byte by byte: what it echoes and what the line holds.
#include <gtest/gtest.h>
#include <string.h>

#include <string>

#include "py/state.h"
#include "shared/readline/readline.h"
#include "shared/readline/repl.h"
#include "tests/unit/heap/heap_fixture.h"
#include "tests/unit/readline/fake_names.h"

namespace {

std::string echo;
void collect(void *, const char *s, size_t n) { echo.append(s, n); }
const hv_print_t collect_print = {nullptr, collect};

size_t fake_complete(const char *text, size_t len, const hv_print_t *print, const char **completion) {
    return hv_repl_autocomplete_with(&fake_names, text, len, print, completion);
}
const readline_io_t io = {&collect_print, fake_complete};

#define ESC "\x1b"

class Editor : public HeapTest {
protected:
    void SetUp() override {
        HeapTest::SetUp();
        readline_init0();
        memset(&ed, 0, sizeof ed);
        vstr_init(&line, 16);
        fake_names_set({{0, "print", 0}, {0, "pressure", 0}, {0, "prune", 0}});
    }
    void TearDown() override {
        readline_init0();
        HeapTest::TearDown();
    }

    // Starts a line (the prompt is echoed), forgetting what was echoed before.
    void start(const char *prompt = ">>> ") { readline_init_with(&ed, &io, &line, prompt); }
    // Feeds bytes; answers the last result and leaves in `echo` only what these bytes echoed.
    int feed(const std::string &bytes) {
        echo.clear();
        int r = READLINE_CONTINUE;
        for (unsigned char c : bytes) {
            r = readline_process_char_with(&ed, &io, c);
        }
        return r;
    }
    std::string text() const { return std::string(line.buf, line.len); }
    std::string hist(int i) const {
        hv_obj_t h = HV_STATE_VM(readline_hist)[i];
        return h == HV_OBJ_NULL ? std::string("<none>") : std::string((const char *)h);
    }
    // One whole line: start, type, Enter.
    void enter_line(const std::string &s) {
        line.len = 0;
        start();
        ASSERT_EQ(feed(s + "\r"), READLINE_LINE_DONE);
    }

    readline_t ed;
    vstr_t line;
};

TEST_F(Editor, TypingEchoesAndEnterEndsTheLine) {
    echo.clear();
    start();
    EXPECT_EQ(echo, ">>> ");
    EXPECT_EQ(feed("abc"), READLINE_CONTINUE);
    EXPECT_EQ(echo, "abc");
    EXPECT_EQ(feed("\r"), READLINE_LINE_DONE);
    EXPECT_EQ(echo, "\r\n");
    EXPECT_EQ(text(), "abc");
    EXPECT_EQ(hist(0), "abc");
    // Other control bytes are ignored.
    line.len = 0;
    start();
    feed("a");
    EXPECT_EQ(feed("\x06\x07\x0b\x1a"), READLINE_CONTINUE);
    EXPECT_EQ(echo, "");
    EXPECT_EQ(text(), "a");
}

TEST_F(Editor, ControlKeysOnAnEmptyLineEndIt) {
    for (int c = 1; c <= 5; ++c) {
        line.len = 0;
        start();
        EXPECT_EQ(feed(std::string(1, (char)c)), c);
    }
    // With text, CTRL-B and CTRL-D are ignored, CTRL-C still ends the line.
    line.len = 0;
    start();
    feed("ab");
    EXPECT_EQ(feed("\x02\x04"), READLINE_CONTINUE);
    EXPECT_EQ(echo, "");
    EXPECT_EQ(feed("\x03"), 3);
}

TEST_F(Editor, CursorKeysAndInsertInTheMiddle) {
    start();
    feed("abcd");
    EXPECT_EQ(feed(ESC "[D" ESC "[D"), READLINE_CONTINUE);
    EXPECT_EQ(echo, "\b\b");
    EXPECT_EQ(feed("X"), READLINE_CONTINUE);
    EXPECT_EQ(echo, "Xcd\b\b");  // the rest of the line is rewritten, the cursor put back
    EXPECT_EQ(text(), "abXcd");
    EXPECT_EQ(feed(ESC "[C"), READLINE_CONTINUE);
    EXPECT_EQ(echo, "c");  // cursor right rewrites the character it passes
    // Not beyond either end of the editable text.
    EXPECT_EQ(feed(ESC "[C" ESC "[C" ESC "[C"), READLINE_CONTINUE);
    EXPECT_EQ(echo, "d");
    EXPECT_EQ(feed(ESC "[D" ESC "[D" ESC "[D" ESC "[D" ESC "[D" ESC "[D" ESC "[D"), READLINE_CONTINUE);
    EXPECT_EQ(echo, "\b\b\b\b\b");
    EXPECT_EQ(feed("\r"), READLINE_LINE_DONE);
    EXPECT_EQ(text(), "abXcd");
}

TEST_F(Editor, HomeEndAndTheirSequences) {
    struct {
        const char *home;
        const char *end;
    } keys[] = {
        {ESC "[H", ESC "[F"}, {ESC "[1~", ESC "[4~"}, {ESC "[7~", ESC "[8~"}, {ESC "OH", ESC "OF"}, {"\x01", "\x05"}};
    for (auto &k : keys) {
        SCOPED_TRACE(k.home + 1);
        line.len = 0;
        start();
        feed("hello!");
        EXPECT_EQ(feed(k.home), READLINE_CONTINUE);
        EXPECT_EQ(echo, ESC "[6D");  // more than 4 columns: one sequence
        EXPECT_EQ(feed(k.end), READLINE_CONTINUE);
        EXPECT_EQ(echo, "hello!");
    }
    line.len = 0;
    start();
    feed("abc");
    EXPECT_EQ(feed("\x01"), READLINE_CONTINUE);
    EXPECT_EQ(echo, "\b\b\b");  // up to 4 columns: backspace characters
    // Unknown sequences do nothing.
    EXPECT_EQ(feed(ESC "[Z" ESC "[5~" ESC "[2x" ESC "Ox" ESC "q"), READLINE_CONTINUE);
    EXPECT_EQ(echo, "");
    EXPECT_EQ(text(), "abc");
}

TEST_F(Editor, BackspaceAndDelete) {
    start();
    feed("abcd");
    feed(ESC "[D" ESC "[D");
    EXPECT_EQ(feed("\x7f"), READLINE_CONTINUE);
    EXPECT_EQ(echo, "\b" ESC "[Kcd\b\b");
    EXPECT_EQ(text(), "acd");
    EXPECT_EQ(feed("\x08"), READLINE_CONTINUE);
    EXPECT_EQ(echo, "\b" ESC "[Kcd\b\b");
    EXPECT_EQ(text(), "cd");
    EXPECT_EQ(feed("\x08"), READLINE_CONTINUE);  // at the start of the editable text: nothing
    EXPECT_EQ(echo, "");
    EXPECT_EQ(feed(ESC "[3~"), READLINE_CONTINUE);
    EXPECT_EQ(echo, ESC "[Kd\b");
    EXPECT_EQ(text(), "d");
    feed(ESC "[F");
    EXPECT_EQ(feed(ESC "[3~"), READLINE_CONTINUE);  // nothing under the cursor
    EXPECT_EQ(echo, "");
}

TEST_F(Editor, BackspaceOverIndentation) {
    start();
    feed("      ");  // six spaces: four go at once, then one at a time
    EXPECT_EQ(feed("\x7f"), READLINE_CONTINUE);
    EXPECT_EQ(echo, "\b\b\b\b" ESC "[K");
    EXPECT_EQ(text(), "  ");
    feed("\x7f");
    EXPECT_EQ(text(), " ");
    line.len = 0;
    start();
    feed("x    ");
    feed("\x7f");
    EXPECT_EQ(text(), "x   ");  // not only spaces before the cursor: one character
}

TEST_F(Editor, Utf8CharactersMoveAsOne) {
    start();
    EXPECT_EQ(feed("\xC3"), READLINE_CONTINUE);
    EXPECT_EQ(echo, "");  // shown once complete
    EXPECT_EQ(feed("\xA9"), READLINE_CONTINUE);
    EXPECT_EQ(echo, "\xC3\xA9");
    feed(
        "\xE2\x82\xAC"
        "b");
    EXPECT_EQ(text(),
        "\xC3\xA9\xE2\x82\xAC"
        "b");
    EXPECT_EQ(feed(ESC "[D" ESC "[D"), READLINE_CONTINUE);
    EXPECT_EQ(echo, "\b\b");
    EXPECT_EQ(feed("x"), READLINE_CONTINUE);
    EXPECT_EQ(echo,
        "x\xE2\x82\xAC"
        "b\b\b");
    EXPECT_EQ(text(),
        "\xC3\xA9x\xE2\x82\xAC"
        "b");
    feed(ESC "[C");
    EXPECT_EQ(echo, "\xE2\x82\xAC");
    EXPECT_EQ(feed("\x7f"), READLINE_CONTINUE);  // removes all three bytes of the euro sign
    EXPECT_EQ(echo, "\b" ESC "[Kb\b");
    EXPECT_EQ(text(),
        "\xC3\xA9x"
        "b");
    feed(ESC "[H" ESC "[3~");
    EXPECT_EQ(text(), "xb");
    // A stray continuation byte stands for itself; a cut-short character is shown when the next key comes.
    line.len = 0;
    start();
    feed(
        "\xA9\xE2\x82"
        "a");
    EXPECT_EQ(text(),
        "\xA9\xE2\x82"
        "a");
    EXPECT_EQ(ed.cursor_pos, line.len);
}

TEST_F(Editor, HistoryUpAndDown) {
    enter_line("one");
    enter_line("two");
    enter_line("two");  // the same line twice is stored once
    enter_line("");     // empty lines are not stored
    enter_line("three");
    EXPECT_EQ(hist(0), "three");
    EXPECT_EQ(hist(1), "two");
    EXPECT_EQ(hist(2), "one");
    EXPECT_EQ(hist(3), "<none>");

    line.len = 0;
    start();
    feed("xy");
    EXPECT_EQ(feed(ESC "[A"), READLINE_CONTINUE);
    EXPECT_EQ(echo, "\b\bthree");
    EXPECT_EQ(feed(ESC "[A"), READLINE_CONTINUE);
    EXPECT_EQ(echo, ESC "[5D" ESC "[Ktwo");  // back over five columns, erase, the shorter entry
    EXPECT_EQ(text(), "two");
    feed(ESC "[A");
    EXPECT_EQ(text(), "one");
    EXPECT_EQ(feed(ESC "[A"), READLINE_CONTINUE);  // no older entry
    EXPECT_EQ(echo, "");
    feed(ESC "[B");
    EXPECT_EQ(text(), "two");
    feed(ESC "[B" ESC "[B");
    EXPECT_EQ(text(), "");  // newer than the newest: the empty line
    EXPECT_EQ(feed(ESC "[B"), READLINE_CONTINUE);
    EXPECT_EQ(echo, "");
    feed(ESC
        "[A"
        "!\r");
    EXPECT_EQ(text(), "three!");
    EXPECT_EQ(hist(0), "three!");
}

TEST_F(Editor, HistoryKeepsEightEntries) {
    for (int i = 0; i < 10; ++i) {
        enter_line("line" + std::to_string(i));
    }
    EXPECT_EQ(hist(0), "line9");
    EXPECT_EQ(hist(7), "line2");
    line.len = 0;
    start();
    std::string up;
    for (int i = 0; i < 9; ++i) up += ESC "[A";
    feed(up);  // the ninth step finds no older entry
    EXPECT_EQ(text(), "line2");
}

TEST_F(Editor, HistoryOnlyHoldsThisLine) {
    // A continuation line: the earlier lines of the statement are neither editable nor remembered.
    vstr_add_str(&line, "if x:\n");
    start("... ");
    feed("y\r");
    EXPECT_EQ(text(), "if x:\ny");
    EXPECT_EQ(hist(0), "y");
    line.len = 0;
    vstr_add_str(&line, "f(\n");
    start("... ");
    feed(ESC "[A");
    EXPECT_EQ(text(), "f(\ny");
    feed("\x7f\x7f\x7f\x7f" ESC "[H");
    EXPECT_EQ(text(), "f(\n");
    EXPECT_EQ(feed("\x04"), 4);  // nothing typed on this line
}

TEST_F(Editor, AutomaticIndentation) {
    start();
    feed("if x:\r");
    vstr_add_byte(&line, '\n');
    echo.clear();
    start("... ");
    EXPECT_EQ(echo, "...     ");
    EXPECT_EQ(text(), "if x:\n    ");
    EXPECT_EQ(ed.cursor_pos, line.len);
    feed("if y:\r");
    vstr_add_byte(&line, '\n');
    echo.clear();
    start("... ");
    EXPECT_EQ(echo, "...         ");  // two levels
    // Backspace right after the indentation removes one level.
    EXPECT_EQ(feed("\x7f"), READLINE_CONTINUE);
    EXPECT_EQ(echo, "\b\b\b\b" ESC "[K");
    feed("z\r");
    vstr_add_byte(&line, '\n');
    start("... ");
    EXPECT_EQ(text(), "if x:\n    if y:\n    z\n    ");  // same level as the line before
    // A tab right after the indentation leaves it as it is.
    EXPECT_EQ(feed("\t"), READLINE_CONTINUE);
    EXPECT_EQ(echo, "");
    EXPECT_EQ(text(), "if x:\n    if y:\n    z\n    ");
    // A space right after the indentation leaves one space instead of five.
    line.len = 0;
    start();
    feed("if a:\r");
    vstr_add_byte(&line, '\n');
    start("... ");
    EXPECT_EQ(feed(" "), READLINE_CONTINUE);
    EXPECT_EQ(echo, "\b\b\b");
    EXPECT_EQ(text(), "if a:\n ");
    EXPECT_EQ(ed.cursor_pos, line.len);
}

TEST_F(Editor, NoIndentationAfterTwoBlankLines) {
    start();
    feed("if x:\r");
    line.len = 0;
    vstr_add_str(&line, "if x:\n    a\n    \n    \n");
    start("... ");
    EXPECT_EQ(text(), "if x:\n    a\n    \n    \n");
    // A line that did not start empty (not at ">>> ") gets no indentation.
    memset(&ed, 0, sizeof ed);
    line.len = 0;
    vstr_add_str(&line, "if x:\n");
    start("... ");
    EXPECT_EQ(text(), "if x:\n");
}

TEST_F(Editor, TabCompletesOrIndents) {
    start();
    feed("x = pri");
    EXPECT_EQ(feed("\t"), READLINE_CONTINUE);
    EXPECT_EQ(echo, "nt");
    EXPECT_EQ(text(), "x = print");
    // Several candidates: the list, then the prompt and the line again.
    line.len = 0;
    start();
    feed("pr");
    EXPECT_EQ(feed("\t"), READLINE_CONTINUE);
    EXPECT_EQ(echo, "\nprint           pressure        prune\n>>> pr");
    EXPECT_EQ(text(), "pr");
    // After a blank: four spaces.
    line.len = 0;
    start();
    feed(" ");
    EXPECT_EQ(feed("\t"), READLINE_CONTINUE);
    EXPECT_EQ(echo, "    ");
    EXPECT_EQ(text(), "     ");
    // Completion in the middle of the line inserts before the rest.
    line.len = 0;
    start();
    feed("pri)" ESC "[D");
    feed("\t");
    EXPECT_EQ(echo, "nt)\b");
    EXPECT_EQ(text(), "print)");
}

TEST_F(Editor, ClearScreenRedrawsThePromptAndLine) {
    start();
    feed("abc" ESC "[D");
    EXPECT_EQ(feed("\x0c"), READLINE_CONTINUE);
    EXPECT_EQ(echo, ESC "[;H" ESC "[2J>>> abc\b");
}

TEST_F(Editor, CursorBackByColumns) {
    for (unsigned n : {1u, 4u, 5u, 12u}) {
        echo.clear();
        readline_move_cursor_back_with(&io, n);
        EXPECT_EQ(echo, n <= 4 ? std::string(n, '\b') : std::string(ESC "[") + std::to_string(n) + "D");
    }
}

}  // namespace
