// Whole REPL sessions with the interpreter behind them: the console bytes a person or a host program
// sees for what it types.
#include <gtest/gtest.h>
#include <string.h>

#include <string>

#include "py/stackctrl.h"
#include "py/runtime.h"
#include "shared/runtime/interrupt_char.h"
#include "shared/runtime/pyexec.h"
#include "supervisor/background_callback.h"
#include "supervisor/serial.h"
#include "supervisor/shared/hooks.h"
#include "tests/unit/heap/heap_fixture.h"
#include "tests/unit/readline/console_capture.h"

namespace {

// Runs whole REPL sessions from a string of scripted keys and compares the bytes that reach the
// console. A helper loads the keys into the shared input buffer and rewinds its position, then
// calls the REPL loop, which pulls them one at a time through the stdin source and returns when
// the session ends. SetUp brings up the heap, the Python stack and the interpreter before it
// installs the source and the execute hook. Output gathers in a shared capture, read after the
// loop has returned.
std::string input;
size_t input_pos;
size_t input_available(void) { return 1; }
// A script that has run out yields 4, CTRL-D, on every further read, so a loop that still wants
// input is told to finish and does not wait forever.
char input_read(void) { return input_pos < input.size() ? input[input_pos++] : 4; }
const hv_stdin_source_t input_source = {input_available, input_read};

class Session : public HeapTest {
protected:
    void SetUp() override {
        HeapTest::SetUp();
        serial_write("");
        hv_pystack_init(pystack, pystack + sizeof pystack);
        hv_init();
        hv_stdin_source = &input_source;
        pyexec_execute = parse_compile_execute;
        // Cleared last, so that nothing written during set-up ends up in a test's expected output.
        console_output().clear();
    }
    void TearDown() override {
        // The mode is a global that outlives the fixture, so it is put back for the next test.
        pyexec_mode_kind = PYEXEC_MODE_FRIENDLY_REPL;
        HeapTest::TearDown();
    }
    int friendly(const std::string &keys) {
        input = keys;
        input_pos = 0;
        int r = pyexec_friendly_repl();
        std::string &out = console_output();
        // With no prompt in the output, find gives npos and everything is erased, so the
        // comparison fails on an empty string.
        out.erase(0, out.find(">>> "));  // the banner
        return r;
    }
    int raw(const std::string &keys) {
        input = keys;
        input_pos = 0;
        return pyexec_raw_repl();
    }
    alignas(8) uint8_t pystack[2048];
};

TEST_F(Session, ExpressionValuesAndStatements) {
    // None echoes nothing and leaves _ at 'a'. In the loop body the REPL indents by itself: the
    // first two empty returns use up indented lines, and the third, on an unindented line, runs
    // the statement.
    EXPECT_EQ(friendly("1+1\rx = 'a'\rx\rNone\r_\rfor i in (1, 2):\rprint(i)\r\r\r\r\x04"), RESULT_FORCED_EXIT);
    EXPECT_EQ(console_output(),
        ">>> 1+1\r\n2\r\n"
        ">>> x = 'a'\r\n"
        ">>> x\r\n'a'\r\n"
        ">>> None\r\n"
        ">>> _\r\n'a'\r\n"
        ">>> for i in (1, 2):\r\n...     print(i)\r\n...     \r\n...     \r\n... \r\n1\r\n2\r\n"
        ">>> \r\n");
}

TEST_F(Session, ErrorsAreShownAndTheSessionGoesOn) {
    EXPECT_EQ(friendly("1/0\rraise SystemExit(3)\r"), RESULT_FORCED_EXIT | 3);
    const std::string &out = console_output();
    EXPECT_NE(out.find("ZeroDivisionError"), std::string::npos) << out;
    // The last line is 4 + 19 + 2 = 25 characters, so neither a traceback nor a new prompt follows
    // the exit.
    EXPECT_EQ(out.substr(out.size() - 25), ">>> raise SystemExit(3)\r\n");
}

TEST_F(Session, RawReplFraming) {
    EXPECT_EQ(raw("print(6*7)\x04"
                  "1/0\x04"
                  "\x04"),
        RESULT_FORCED_EXIT);
    const std::string &out = console_output();
    // After OK come the output and the error text, each closed by \x04. The print leaves the error
    // part empty, hence two markers in a row; 1/0 leaves the output part empty.
    const std::string head = "raw REPL; CTRL-B to exit\r\n>OK42\r\n\x04\x04>OK\x04";
    ASSERT_EQ(out.substr(0, head.size()), head);
    size_t err_end = out.find('\x04', head.size());
    ASSERT_NE(err_end, std::string::npos);
    EXPECT_NE(out.substr(head.size(), err_end - head.size()).find("ZeroDivisionError"), std::string::npos);
    EXPECT_EQ(out.substr(err_end), "\x04>OK\r\n");
}

TEST_F(Session, RawPasteRunsWhatItReceives) {
    std::string script = "s = 0\nfor i in range(100):\n    s += i\nprint(s)\n";
    while (script.size() < 300) script += "# padding to pass two windows\n";
    // The literals are split because a hex escape swallows all hex digits after it: "\x05A" would
    // be one character.
    EXPECT_EQ(raw("\x05"
                  "A\x01"
                  + script
                  + "\x04"
                    "\x05"
                    "A\x01"
                    "1 +\n\x04"
                    "\x04"),
        RESULT_FORCED_EXIT);
    const std::string &out = console_output();
    // The window size is sent low byte first, 0x80 0x00, or 128 bytes. The padded script has 47 +
    // 9 * 30 = 317 bytes, which fills two windows and so draws two \x01 grants. The zero byte is
    // added separately because it would end a C string.
    std::string accepted = std::string("R\x01\x80") + std::string(1, '\0') + "\x01";
    std::string expect = "raw REPL; CTRL-B to exit\r\n>" + accepted + "\x01\x01\x04" "4950\r\n\x04\x04>" + accepted +
        "\x04";
    ASSERT_EQ(out.substr(0, expect.size()), expect);
    // The syntax error's text, its end marker, and the raw REPL again.
    EXPECT_NE(out.find("SyntaxError", expect.size()), std::string::npos) << out;
    EXPECT_EQ(out.substr(out.size() - 6), "\x04>OK\r\n");
}

}  // namespace

namespace {

// Stands for the console's receive interrupt seeing CTRL-C: once the interrupt character is armed (code is
// running), it interrupts; until then it waits for the next round of background work.
background_callback_t typist;
int rounds_waited;
void press_ctrl_c(void *) {
    if (hook_interrupt_char() == 3) {
        hook_keyboard_interrupt();
    } else {
        ++rounds_waited;
        // Queueing itself again gives one attempt per round; after the interrupt it stays off the
        // queue.
        background_callback_add(&typist, press_ctrl_c, nullptr);
    }
}

TEST_F(Session, CtrlCStopsRunningCode) {
    rounds_waited = 0;
    background_callback_add(&typist, press_ctrl_c, nullptr);
    EXPECT_EQ(friendly("while True:\rpass\r\r\r\r1+2\r\x04"), RESULT_FORCED_EXIT);
    const std::string &out = console_output();
    EXPECT_GT(rounds_waited, 0);  // not armed while the REPL waited for input
    EXPECT_NE(out.find("KeyboardInterrupt"), std::string::npos) << out;
    EXPECT_NE(out.find(">>> 1+2\r\n3\r\n"), std::string::npos) << out;
    EXPECT_EQ(hook_interrupt_char(), -1);  // disarmed again
}

}  // namespace

namespace {

TEST_F(Session, PasteModeRunsThePastedLines) {
    // CTRL-E opens paste mode, the first CTRL-D runs the pasted text and the second ends the
    // session. Paste mode does not indent, so the keys carry the four spaces themselves.
    EXPECT_EQ(friendly("\x05"
                       "x = 1\rif x:\r    print(x + 1)\r\x04"
                       "\x04"),
        RESULT_FORCED_EXIT);
    EXPECT_EQ(console_output(),
        ">>> \r\npaste mode; Ctrl-C to cancel, Ctrl-D to finish\r\n"
        "=== x = 1\r\n=== if x:\r\n===     print(x + 1)\r\n=== \r\n2\r\n>>> \r\n");
}

}  // namespace

namespace {

TEST_F(Session, TabCompletesNamesOfTheSession) {
    // Tab adds "otal", and the up arrow (ESC [ A) recalls the line as completed, not as typed.
    EXPECT_EQ(friendly("zq_total = 5\rzq_t\t + 1\r\x1b[A\r\x04"), RESULT_FORCED_EXIT);
    EXPECT_EQ(console_output(),
        ">>> zq_total = 5\r\n"
        ">>> zq_total + 1\r\n6\r\n"
        ">>> zq_total + 1\r\n6\r\n"  // the history brings the line back
        ">>> \r\n");
}

}  // namespace
