// supervisor.set_next_code_file builds one port-allocator block that the main cycle reads after the run:
// the option bits with "newly set", the file name and working directory behind the header.
#include <string.h>

#include "../support/interpreter_fixture.h"
#include "py/nlr.h"
#include "py/objstr.h"
#include "py/runtime.h"
#include "supervisor/next_code.h"

namespace {

// Calls the Python-level function through a live interpreter and checks the global
// next_code_configuration it leaves behind. That request outlasts the call that made it, so a test
// can compare it across several calls, and TearDown has to clear it while the interpreter is still
// up.
class NextCode : public InterpreterTest {
protected:
    // Calls supervisor.set_next_code_file(filename, **kw) with keyword names and values in pairs;
    // answers whether it raised.
    bool call(hv_obj_t filename, std::initializer_list<std::pair<qstr, hv_obj_t>> kw) {
        // Room for the filename and at most eight keyword pairs; a longer list needs a larger
        // array.
        hv_obj_t args[1 + 2 * 8];
        size_t n = 0;
        args[n++] = filename;
        for (auto &[name, value] : kw) {
            args[n++] = hv_obj_new_qstr(name);
            args[n++] = value;
        }
        nlr_buf_t nlr;
        // Zero on the first pass; an exception raised below comes back here with a nonzero value
        // and so reaches the return of true.
        if (nlr_push(&nlr) == 0) {
            hv_obj_t module = hv_import_name(HV_QSTR_supervisor, hv_const_none, HV_OBJ_NEW_SMALL_INT(0));
            hv_obj_t fun = hv_load_attr(module, HV_QSTR_set_next_code_file);
            // The count is of pairs, not array slots: two options fill five slots but are passed
            // as 1 positional and 2 keyword.
            hv_call_function_n_kw(fun, 1, kw.size(), args);
            nlr_pop();
            return false;
        }
        return true;
    }
    void TearDown() override {
        call(hv_const_none, {});
        InterpreterTest::TearDown();
    }
};

TEST_F(NextCode, OptionsOnlyRequestKeepsTheEmptyNameAndNoDirectory) {
    ASSERT_FALSE(call(
        hv_obj_new_str("", 0), {{HV_QSTR_reload_on_error, hv_const_true}, {HV_QSTR_sticky_on_reload, hv_const_true}}));
    ASSERT_NE(next_code_configuration, nullptr);
    // 0x20 is the newly-set bit, expected in every request here; with the two options the sum is
    // 0x32.
    EXPECT_EQ(next_code_configuration->options, 0x02 | 0x10 | 0x20);
    EXPECT_STREQ(next_code_configuration->filename, "");
    EXPECT_EQ(next_code_configuration->working_directory, nullptr);
    // The strings live in the same block, right behind the header.
    EXPECT_EQ((const void *)next_code_configuration->filename, (const void *)(next_code_configuration + 1));
}

TEST_F(NextCode, WorkingDirectoryFollowsTheName) {
    // None clears the request only when no option comes with it; here it stands for an empty name.
    ASSERT_FALSE(call(hv_const_none,
        {{HV_QSTR_working_directory, hv_obj_new_str("/", 1)}, {HV_QSTR_sticky_on_success, hv_const_true}}));
    ASSERT_NE(next_code_configuration, nullptr);
    EXPECT_EQ(next_code_configuration->options, 0x04 | 0x20);
    EXPECT_STREQ(next_code_configuration->working_directory, "/");
    // The empty name takes just its terminating zero, so the directory starts one byte on.
    EXPECT_EQ(next_code_configuration->working_directory, next_code_configuration->filename + 1);
}

TEST_F(NextCode, FailedCallKeepsThePreviousRequestAndNoneClearsIt) {
    ASSERT_FALSE(call(hv_obj_new_str("", 0), {{HV_QSTR_reload_on_success, hv_const_true}}));
    supervisor_next_code_info_t *before = next_code_configuration;
    // Three ways to fail: a wrong type, a missing file and a missing directory.
    EXPECT_TRUE(call(HV_OBJ_NEW_SMALL_INT(42), {}));
    EXPECT_TRUE(call(hv_obj_new_str("/no/such/file.py", 16), {}));
    EXPECT_TRUE(call(hv_obj_new_str("", 0), {{HV_QSTR_working_directory, hv_obj_new_str("/nowhere", 8)}}));
    EXPECT_EQ(next_code_configuration, before);
    EXPECT_EQ(next_code_configuration->options, 0x01 | 0x20);
    ASSERT_FALSE(call(hv_const_none, {}));
    EXPECT_EQ(next_code_configuration, nullptr);
}

}  // namespace
