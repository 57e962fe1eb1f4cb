// The REPL loops and the raw REPL protocols, with scripted console input and a stand-in for the
// execution routine that records what it was asked to run.
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "board_identity.h"
#include "py/nlr.h"
#include "py/objexcept.h"
#include "py/parse.h"
#include "py/runtime.h"
#include "shared/readline/readline.h"
#include "shared/runtime/interrupt_char.h"
#include "shared/runtime/pyexec.h"
#include "supervisor/background_callback.h"
#include "supervisor/serial.h"
#include "tests/unit/heap/heap_fixture.h"
#include "tests/unit/readline/console_capture.h"

namespace {
std::string console_out;  // what reached the console
void terminal_write(const char *text, size_t length) { console_out.append(text, length); }
// Installed before any test of this program runs, so every console write lands in console_out.
[[maybe_unused]] const bool terminal_write_installed = (serial_display_writer = terminal_write, true);
}  // namespace

std::string &console_output() { return console_out; }

namespace {

// Console input: the script, then CTRL-D for ever (which ends every loop), counting reads past the end.
std::string script;
size_t script_pos;
int reads_past_end;
size_t script_available(void) { return 1; }
char script_read(void) {
    if (script_pos < script.size()) return script[script_pos++];
    ++reads_past_end;
    return 4;
}
const hv_stdin_source_t script_source = {script_available, script_read};

// What the execution routine was asked to run, and what it answers.
struct Run {
    std::string text;
    int kind;
    unsigned flags;
    bool interrupted = false;  // raw paste: KeyboardInterrupt came out of the reader
};
std::vector<Run> runs;
std::vector<int> answers;             // return codes, in order (0 when used up)
size_t reader_stop_after = SIZE_MAX;  // raw paste: bytes read before the "compiler" gives up

int fake_execute(const void *source, int kind, unsigned flags, pyexec_result_t *result) {
    EXPECT_EQ(result, nullptr);
    Run run{"", kind, flags};
    if (flags & EXEC_SOURCE_VSTR) {
        const vstr_t *v = (const vstr_t *)source;
        run.text.assign(v->buf, v->len);
    } else if (flags & EXEC_SOURCE_READER) {
        const hv_reader_t *reader = (const hv_reader_t *)source;
        nlr_buf_t nlr;
        if (nlr_push(&nlr) == 0) {
            for (;;) {
                if (run.text.size() == reader_stop_after) break;
                hv_unichar_t c = reader->readbyte(reader->data);
                if (c == HV_READER_EOF) break;
                run.text += (char)c;
            }
            nlr_pop();
        } else {
            run.interrupted = nlr.ret_val == &HV_STATE_VM(hv_kbd_exception);
        }
        reader->close(reader->data);
    }
    runs.push_back(run);
    size_t i = runs.size() - 1;
    return i < answers.size() ? answers[i] : 0;
}

class Repl : public HeapTest {
protected:
    void SetUp() override {
        HeapTest::SetUp();
        serial_write("");  // the console layer carries standard output to the display writer
        readline_init0();
        hv_stdin_source = &script_source;
        pyexec_execute = fake_execute;
        pyexec_mode_kind = PYEXEC_MODE_FRIENDLY_REPL;
        memset(&rl, 0, sizeof rl);
        console_out.clear();
        runs.clear();
        answers.clear();
        reader_stop_after = SIZE_MAX;
        reads_past_end = 0;
    }
    void TearDown() override {
        pyexec_execute = parse_compile_execute;
        readline_init0();
        HeapTest::TearDown();
    }
    int friendly(const std::string &input) {
        script = input;
        script_pos = 0;
        return pyexec_friendly_repl();
    }
    int raw(const std::string &input) {
        script = input;
        script_pos = 0;
        return pyexec_raw_repl();
    }
    // The output after the friendly REPL's banner.
    std::string after_banner() {
        std::smatch m;
        static const std::regex banner(
            "^\r\nQuenmark Ondrel (\\S+) on \\d{4}-\\d{2}-\\d{2}; nRF5340 DK with nrf5340\r\n");
        EXPECT_TRUE(std::regex_search(console_out, m, banner)) << console_out;
        if (!m.empty()) {
            EXPECT_EQ(m[1].str(), ONDREL_FIRMWARE_VERSION);
        }
        return m.empty() ? console_out : console_out.substr(m.length(0));
    }
};

constexpr unsigned REPL_FLAGS = EXEC_SOURCE_VSTR | EXEC_IS_REPL | 0x02;

TEST_F(Repl, FriendlyBannerAndSoftReboot) {
    EXPECT_EQ(friendly("\x04"), RESULT_FORCED_EXIT);
    EXPECT_EQ(after_banner(), ">>> \r\n");
    EXPECT_TRUE(runs.empty());
    EXPECT_EQ(reads_past_end, 0);
}

TEST_F(Repl, FriendlyRunsLinesAndStatements) {
    EXPECT_EQ(friendly("1+1\r\r"
                       "if x:\ry\r\r\r\r"
                       "\x04"),
        RESULT_FORCED_EXIT);
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_EQ(runs[0].text, "1+1");
    EXPECT_EQ(runs[0].kind, HV_PARSE_SINGLE_INPUT);
    EXPECT_EQ(runs[0].flags, REPL_FLAGS);
    // Indented continuation lines until two blank lines in a row stop the indentation.
    EXPECT_EQ(runs[1].text, "if x:\n    y\n    \n    \n");
    EXPECT_EQ(after_banner(), ">>> 1+1\r\n>>> \r\n>>> if x:\r\n...     y\r\n...     \r\n...     \r\n... \r\n>>> \r\n");
    EXPECT_EQ(reads_past_end, 0);
}

TEST_F(Repl, FriendlyControlKeys) {
    // CTRL-C drops a statement being continued; CTRL-D ends one as it is; CTRL-B shows the banner again.
    EXPECT_EQ(friendly("f(1,\r\x03"
                       "g(\r\x04"
                       "\x02"
                       "\x01"),
        0);
    EXPECT_EQ(pyexec_mode_kind, PYEXEC_MODE_RAW_REPL);
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].text, "g(\n");
    std::string out = after_banner();
    EXPECT_EQ(out.substr(0, out.find("Quenmark")), ">>> f(1,\r\n... \r\n>>> g(\r\n... >>> \r\n\r\n");
    const std::string tail = "nrf5340\r\n>>> \r\n";  // the banner again, the prompt, CTRL-A
    EXPECT_EQ(out.substr(out.size() - tail.size()), tail);
}

TEST_F(Repl, FriendlyEndsOnExitOrReloadResults) {
    for (int code : {RESULT_FORCED_EXIT | 3, (int)RESULT_RELOAD}) {
        runs.clear();
        answers = {RESULT_EXCEPTION, code};
        EXPECT_EQ(friendly("a\rb\r"), code);
        EXPECT_EQ(runs.size(), 2u);  // an exception result does not end the session
        EXPECT_EQ(reads_past_end, 0);
    }
}

TEST_F(Repl, PasteMode) {
    EXPECT_EQ(friendly("\x05"
                       "a = 1\rif a:\r  b\x04"
                       "\x05"
                       "lost\x03"
                       "\x04"),
        RESULT_FORCED_EXIT);
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].text, "a = 1\rif a:\r  b");
    EXPECT_EQ(runs[0].kind, HV_PARSE_FILE_INPUT);
    EXPECT_EQ(runs[0].flags, REPL_FLAGS);
    const std::string paste = "\r\npaste mode; Ctrl-C to cancel, Ctrl-D to finish\r\n=== ";
    EXPECT_EQ(
        after_banner(), ">>> " + paste + "a = 1\r\n=== if a:\r\n===   b\r\n" + ">>> " + paste + "lost" + ">>> \r\n");
}

TEST_F(Repl, RawReplRunsScripts) {
    pyexec_mode_kind = PYEXEC_MODE_RAW_REPL;
    EXPECT_EQ(raw("print(1)\x04"
                  "abc\x03x\x04"
                  "\x02"),
        0);
    EXPECT_EQ(pyexec_mode_kind, PYEXEC_MODE_FRIENDLY_REPL);
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_EQ(runs[0].text, "print(1)");
    EXPECT_EQ(runs[0].kind, HV_PARSE_FILE_INPUT);
    EXPECT_EQ(runs[0].flags, EXEC_ECHO_EOF | EXEC_SOURCE_VSTR);
    EXPECT_EQ(runs[1].text, "x");  // CTRL-C emptied the buffer
    EXPECT_EQ(console_out, "raw REPL; CTRL-B to exit\r\n>OK>OK>\r\n");
}

TEST_F(Repl, RawReplEmptyScriptSoftReboots) {
    EXPECT_EQ(raw("\x04"), RESULT_FORCED_EXIT);
    EXPECT_EQ(console_out, "raw REPL; CTRL-B to exit\r\n>OK\r\n");
    // CTRL-A alone shows the banner again; a result with the reload flag ends the session.
    console_out.clear();
    answers = {RESULT_RELOAD};
    EXPECT_EQ(raw("ab\x01"
                  "c\x04"),
        RESULT_RELOAD);
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].text, "c");
    EXPECT_EQ(console_out, "raw REPL; CTRL-B to exit\r\n>raw REPL; CTRL-B to exit\r\n>OK");
}

TEST_F(Repl, RawPasteFlowControl) {
    std::string body;
    for (int i = 0; i < 300; ++i) body += (char)('a' + i % 26);
    EXPECT_EQ(raw("\x05"
                  "A\x01"
                  + body
                  + "\x04"
                    "\x02"),
        0);
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].text, body);
    EXPECT_EQ(runs[0].kind, HV_PARSE_FILE_INPUT);
    EXPECT_EQ(runs[0].flags, EXEC_ECHO_EOF | EXEC_SOURCE_READER);
    // Accepted with a 128-byte window; one more window granted after every 128 bytes read; 0x04 at the end.
    EXPECT_EQ(console_out, std::string("raw REPL; CTRL-B to exit\r\n>") + "R\x01\x80" + std::string(1, '\0') +
        "\x01" "\x01" "\x01" "\x04" ">\r\n");
}

TEST_F(Repl, RawPasteRefusedAndCut) {
    // Anything but "A" after CTRL-E refuses raw paste.
    EXPECT_EQ(raw("\x05"
                  "B\x01"
                  "\x02"),
        0);
    EXPECT_EQ(console_out, std::string("raw REPL; CTRL-B to exit\r\n>R") + std::string(1, '\0') + ">\r\n");
    EXPECT_TRUE(runs.empty());

    // The compiler stops early: the rest of the paste is drained up to its CTRL-D, then the REPL goes on.
    console_out.clear();
    reader_stop_after = 5;
    EXPECT_EQ(raw("\x05"
                  "A\x01"
                  "0123456789\x04"
                  "ok\x04"
                  "\x02"),
        0);
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_EQ(runs[0].text, "01234");
    EXPECT_EQ(runs[1].text, "ok");
    EXPECT_EQ(console_out, std::string("raw REPL; CTRL-B to exit\r\n>R\x01\x80") + std::string(1, '\0') +
        "\x01" "\x04" ">OK>\r\n");

    // CTRL-C in the paste ends the input with 0x04 and raises KeyboardInterrupt in the compiler.
    runs.clear();
    reader_stop_after = SIZE_MAX;
    EXPECT_EQ(raw("\x05"
                  "A\x01"
                  "12\x03"
                  "\x02"),
        0);
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].text, "12");
    EXPECT_TRUE(runs[0].interrupted);
}

TEST_F(Repl, RawPasteEndsOnlyOnForcedExit) {
    answers = {RESULT_RELOAD, RESULT_FORCED_EXIT};
    EXPECT_EQ(raw("\x05"
                  "A\x01"
                  "a\x04"
                  "\x05"
                  "A\x01"
                  "b\x04"),
        RESULT_FORCED_EXIT);
    EXPECT_EQ(runs.size(), 2u);
    EXPECT_EQ(reads_past_end, 0);
}

}  // namespace

namespace {

size_t none_available(void) { return 0; }
const hv_stdin_source_t empty_source = {none_available, script_read};

background_callback_t deliver;
void deliver_input(void *) { hv_stdin_source = &script_source; }

TEST_F(Repl, ConsoleInputRunsBackgroundWorkWhileWaiting) {
    // Nothing has arrived; a queued callback makes input arrive, and the wait returns it.
    script = "z";
    script_pos = 0;
    hv_stdin_source = &empty_source;
    background_callback_add(&deliver, deliver_input, nullptr);
    EXPECT_EQ(hv_hal_stdin_rx_chr(), 'z');
}

TEST_F(Repl, ConsoleInputRaisesAPendingException) {
    script = "z";
    script_pos = 0;
    hv_sched_keyboard_interrupt();
    nlr_buf_t nlr;
    if (nlr_push(&nlr) == 0) {
        hv_hal_stdin_rx_chr();
        nlr_pop();
        ADD_FAILURE() << "no exception";
    } else {
        EXPECT_EQ(nlr.ret_val, &HV_STATE_VM(hv_kbd_exception));
    }
    EXPECT_EQ(HV_STATE_THREAD(hv_pending_exception), HV_OBJ_NULL);
    EXPECT_EQ(script_pos, 0u);  // the byte is still there
}

TEST_F(Repl, InterruptCharacterIsWhatTheConsoleAsksFor) {
    EXPECT_EQ(hook_interrupt_char(), -1);
    hv_hal_set_interrupt_char(3);
    EXPECT_EQ(hook_interrupt_char(), 3);
    hook_keyboard_interrupt();
    EXPECT_EQ(HV_STATE_THREAD(hv_pending_exception), HV_OBJ_FROM_PTR(&HV_STATE_VM(hv_kbd_exception)));
    HV_STATE_THREAD(hv_pending_exception) = HV_OBJ_NULL;
    hv_hal_set_interrupt_char(-1);
    EXPECT_EQ(hook_interrupt_char(), -1);
}

}  // namespace
