// The execution engine's internals: the line-number table, the signature of compiled functions, invalid
// opcodes, and a pending exception delivered at a loop's check point.
#include <gtest/gtest.h>

#include "tests/unit/support/interpreter_fixture.h"
#include <pthread.h>
#include <stdlib.h>

#include <string>

#include "py/bc.h"
#include "py/bc0.h"
#include "py/emitglue.h"
#include "py/gc.h"
#include "py/lexer.h"
#include "py/objfun.h"
#include "py/objstr.h"
#include "py/parse.h"
#include "py/runtime.h"
#include "py/stackctrl.h"

namespace {

class Vm : public InterpreterTest {
protected:
    Vm() : InterpreterTest(256 * 1024) {}

    // Runs `src` in the main namespace; answers "ok" or the uncaught exception's "Type: message".
    std::string run(const char *src) {
        nlr_buf_t nlr;
        if (nlr_push(&nlr) == 0) {
            hv_lexer_t *lex = hv_lexer_new_from_str_len(qstr_from_str("test.py"), src, strlen(src), 0);
            hv_parse_compile_execute(lex, HV_PARSE_FILE_INPUT, hv_globals_get(), hv_locals_get());
            nlr_pop();
            return "ok";
        }
        hv_obj_t exc = (hv_obj_t)nlr.ret_val;
        vstr_t vstr;
        hv_print_t print;
        vstr_init_print(&vstr, 16, &print);
        hv_obj_print_helper(&print, exc, PRINT_EXC);
        std::string s(vstr.buf, vstr.len);
        vstr_clear(&vstr);
        return s;
    }
    hv_obj_t global(const char *name) { return hv_load_global(qstr_from_str(name)); }
};

TEST(LineTable, OneAndTwoByteEntriesAndTheirLimits) {
    // (bytes, lines): (3, 1) one byte; (2, 1000) two-byte entries; (40, 0) split across one-byte entries.
    const uint8_t table[] = {
        0x23,                       // 3 bytes, 1 line  -> bytecode 3.. is line 2
        0x80 | (7 << 4) | 2, 0xff,  // 2 bytes, 0x7ff = 2047 lines -> line 2049 from offset 5
        0x1f,                       // 31 bytes, 0 lines
        0x29,                       // 9 bytes, 1 line -> line 2050 from offset 45
    };
    const uint8_t *end = table + sizeof table;
    EXPECT_EQ(hv_bytecode_get_source_line(table, end, 0), 1u);
    EXPECT_EQ(hv_bytecode_get_source_line(table, end, 2), 1u);
    EXPECT_EQ(hv_bytecode_get_source_line(table, end, 3), 2u);
    EXPECT_EQ(hv_bytecode_get_source_line(table, end, 4), 2u);
    EXPECT_EQ(hv_bytecode_get_source_line(table, end, 5), 2049u);
    EXPECT_EQ(hv_bytecode_get_source_line(table, end, 44), 2049u);
    EXPECT_EQ(hv_bytecode_get_source_line(table, end, 45), 2050u);
    EXPECT_EQ(hv_bytecode_get_source_line(table, end, 1000), 2050u);
}

TEST_F(Vm, SignatureOfACompiledFunction) {
    ASSERT_EQ(run("def f(a, b=1, *c, d, **e):\n    x = 1\n    return x\n"), "ok");
    hv_obj_t f = global("f");
    ASSERT_TRUE(hv_obj_is_type(f, &hv_type_fun_bc));
    hv_bytecode_prelude_t pre;
    hv_bytecode_prelude_decode(((hv_obj_fun_bc_t *)f)->bytecode, &pre);
    EXPECT_EQ(pre.n_pos_args, 2u);
    EXPECT_EQ(pre.n_kwonly_args, 1u);
    EXPECT_EQ(pre.n_def_pos_args, 1u);
    EXPECT_EQ(pre.scope_flags & (HV_SCOPE_FLAG_VARARGS | HV_SCOPE_FLAG_VARKEYWORDS),
        (unsigned)(HV_SCOPE_FLAG_VARARGS | HV_SCOPE_FLAG_VARKEYWORDS));
    EXPECT_GE(pre.n_state, 6u);  // five parameters and x
    EXPECT_EQ(hv_obj_fun_get_name(f), qstr_from_str("f"));
}

TEST_F(Vm, ArgumentBindingErrorsLeaveThePythonStackAsItWas) {
    ASSERT_EQ(run("def g(a, b):\n    return a\n"), "ok");
    size_t before = hv_pystack_usage();
    EXPECT_EQ(run("g(1, 2, 3)"), "TypeError: function takes 2 positional arguments but 3 were given");
    EXPECT_EQ(run("g(1, c=2)"), "TypeError: unexpected keyword argument 'c'");
    EXPECT_EQ(hv_pystack_usage(), before);
}

// A code block made by hand: SETUP_EXCEPT around an invalid opcode. The frame ends with NotImplementedError
// without running the handler (which would return None).
TEST_F(Vm, AnInvalidOpcodeEndsTheFrameWithoutItsHandlers) {
    static const uint8_t code[] = {
        0x04,  // signature: n_state 1, exception depth 1, no arguments
        0x02,  // size: 1 info byte (the name), no cells
        0x00,  // name: string index 0
        HV_BC_SETUP_EXCEPT,
        0x01,  // handler 1 byte after the next instruction
        0x00,  // not an opcode
        HV_BC_LOAD_CONST_NONE,
        HV_BC_RETURN_VALUE,
    };
    static uint16_t qstrs[1];
    qstrs[0] = (uint16_t)qstr_from_str("hand.py");
    static hv_module_context_t context;
    context.base.type = nullptr;
    context.globals = hv_globals_get();
    context.constants.qstr_table = qstrs;
    context.constants.obj_table = nullptr;
    hv_raw_code_t *rc = hv_emit_glue_new_raw_code();
    hv_emit_glue_assign_bytecode(rc, code, nullptr, 0);
    hv_obj_t fun = hv_make_function_from_proto_fun(rc, &context, nullptr);
    nlr_buf_t nlr;
    if (nlr_push(&nlr) == 0) {
        hv_call_function_0(fun);
        nlr_pop();
        FAIL() << "the invalid opcode was not reported";
    } else {
        hv_obj_t exc = (hv_obj_t)nlr.ret_val;
        EXPECT_TRUE(hv_obj_exception_match(exc, HV_OBJ_FROM_PTR(&hv_type_NotImplementedError)));
        size_t len;
        const char *msg = hv_obj_str_get_data(hv_obj_exception_get_value(exc), &len);
        EXPECT_EQ(std::string(msg, len), "opcode");
    }
}

TEST_F(Vm, APendingExceptionIsRaisedAtTheNextCheckPoint) {
    // The loop would never end; the pending interrupt stops it at its backward jump, and `finally` runs.
    hv_sched_keyboard_interrupt();
    EXPECT_EQ(run("n = 0\ntry:\n    while True:\n        n += 1\nfinally:\n    done = n\n"), "KeyboardInterrupt: ");
    EXPECT_EQ(global("done"), hv_obj_new_small_int(1));
    EXPECT_EQ(HV_STATE_THREAD(hv_pending_exception), HV_OBJ_NULL);
}

TEST_F(Vm, UnwindingThroughFinallyAndWithKeepsTheStackBalanced) {
    const char *src =
        "log = []\n"
        "class C:\n"
        "    def __enter__(self): log.append('enter')\n"
        "    def __exit__(self, *a): log.append('exit')\n"
        "def f():\n"
        "    for i in range(3):\n"
        "        with C():\n"
        "            try:\n"
        "                if i == 1:\n"
        "                    continue\n"
        "                if i == 2:\n"
        "                    return i\n"
        "            finally:\n"
        "                log.append(i)\n"
        "r = f()\n";
    ASSERT_EQ(run(src), "ok");
    EXPECT_EQ(global("r"), hv_obj_new_small_int(2));
    vstr_t vstr;
    hv_print_t print;
    vstr_init_print(&vstr, 16, &print);
    hv_obj_print_helper(&print, global("log"), PRINT_REPR);
    EXPECT_EQ(std::string(vstr.buf, vstr.len), "['enter', 0, 'exit', 'enter', 1, 'exit', 'enter', 2, 'exit']");
    vstr_clear(&vstr);
}

}  // namespace
