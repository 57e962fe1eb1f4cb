// Completion and expression printing against a running interpreter: names of __main__, the built-ins
// and attributes of objects.
#include <gtest/gtest.h>
#include <string.h>

#include <string>

#include "py/lexer.h"
#include "py/nlr.h"
#include "py/objfun.h"
#include "py/parse.h"
#include "py/runtime.h"
#include "py/stackctrl.h"
#include "shared/readline/repl.h"
#include "supervisor/serial.h"
#include "tests/unit/heap/heap_fixture.h"
#include "tests/unit/readline/console_capture.h"

// The function object itself, so that the test can call it directly instead of through its name.
extern const hv_obj_fun_builtin_fixed_t hv_builtin___repl_print___obj;

namespace {

// Shared by exception reports and completion lists; run and complete empty it before they print.
std::string printed;
// Appends, because one piece of output may arrive in several calls.
void collect(void *, const char *s, size_t n) { printed.append(s, n); }
const hv_print_t collect_print = {nullptr, collect};

class Interpreter : public HeapTest {
protected:
    // The heap and the Python stack must be in place before hv_init starts the runtime on them.
    void SetUp() override {
        HeapTest::SetUp();
        hv_pystack_init(pystack, pystack + sizeof pystack);
        hv_init();
    }
    // Runs `code` as a module in __main__; false when it raised.
    bool run(const char *code) {
        nlr_buf_t nlr;
        // nlr_push answers 0 at first; a raise jumps back here with a non-zero result. Only the
        // normal path calls nlr_pop, as the jump has already removed the buffer.
        if (nlr_push(&nlr) == 0) {
            hv_lexer_t *lex = hv_lexer_new_from_str_len(HV_QSTR__lt_stdin_gt_, code, strlen(code), 0);
            // dict_main serves as both globals and locals, so names defined by the code stay
            // visible to later completions and lookups.
            hv_parse_compile_execute(lex, HV_PARSE_FILE_INPUT, &HV_STATE_VM(dict_main), &HV_STATE_VM(dict_main));
            nlr_pop();
            return true;
        }
        printed.clear();
        hv_obj_print_exception(&collect_print, (hv_obj_t)nlr.ret_val);
        ADD_FAILURE() << printed;
        return false;
    }
    alignas(8) uint8_t pystack[2048];
    // Returns the text to append. It is empty both when nothing matches (0) and when a list was
    // printed (-1), so tests that care pass n to tell them apart.
    std::string complete(const char *text, size_t *n = nullptr) {
        printed.clear();
        const char *c = nullptr;
        size_t got = hv_repl_autocomplete(text, strlen(text), &collect_print, &c);
        if (n) *n = got;
        return got == 0 || got == (size_t)-1 ? std::string() : std::string(c, got);
    }
};

TEST_F(Interpreter, CompletesGlobalsBuiltinsAndAttributes) {
    ASSERT_TRUE(run("zq_value = 1\nclass Zq_K:\n    zq_attr_one = 1\n    zq_attr_two = 2\n"));
    EXPECT_EQ(complete("x = zq_v"), "alue");
    EXPECT_EQ(complete("Zq_"), "K");
    EXPECT_EQ(complete("Zq_K.zq_attr_o"), "ne");
    EXPECT_EQ(complete("isinst"), "ance");  // a built-in
    size_t n;
    // Both attributes start with the typed text and differ right after it, so nothing can be added
    // and the candidates are listed in 16-character columns.
    EXPECT_EQ(complete("Zq_K.zq_attr_", &n), "");
    EXPECT_EQ(n, (size_t)-1);
    EXPECT_EQ(printed, "\nzq_attr_one     zq_attr_two\n");
    EXPECT_EQ(complete("nothing_here.x", &n), "");  // an unknown name before the dot
    EXPECT_EQ(n, 0u);
    EXPECT_EQ(complete("Zq_K.zq_value", &n), "");  // a global, but no attribute of the class
    EXPECT_EQ(n, 0u);
}

TEST_F(Interpreter, ReplPrintShowsTheReprAndKeepsIt) {
    serial_write("");
    hv_obj_t print_fn = HV_OBJ_FROM_PTR(&hv_builtin___repl_print___obj);
    // Python sees 'a\'b', the three characters a'b. The single quote inside makes repr choose
    // double quotes.
    ASSERT_TRUE(run("s = 'a\\'b'"));
    hv_obj_t s = hv_load_global(qstr_from_str("s"));
    nlr_buf_t nlr;
    // If a call below raises, control comes back here with a non-zero value and the assertion
    // fails.
    ASSERT_EQ(nlr_push(&nlr), 0);
    console_output().clear();
    hv_call_function_1(print_fn, s);
    EXPECT_EQ(console_output(), "\"a'b\"\r\n");
    EXPECT_EQ(hv_load_global(HV_QSTR__), s);
    hv_call_function_1(print_fn, hv_const_none);  // None: nothing printed, `_` kept
    EXPECT_EQ(hv_load_global(HV_QSTR__), s);
    EXPECT_EQ(console_output(), "\"a'b\"\r\n");
    nlr_pop();
}

}  // namespace
