// Helpers shared by the object model core's unit tests: a fresh heap and interpreter state per test, and
// catching a raised exception with its type and message text.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <type_traits>

#include "py/hvprint.h"
#include "py/nlr.h"
#include "py/obj.h"
#include "py/objexcept.h"
#include "tests/unit/heap/heap_fixture.h"

struct Raised {
    const hv_obj_type_t *type = nullptr;  // null: nothing was raised
    std::string message;                  // the str of the first argument, empty without arguments
    size_t n_args = 0;
};

// The text of an exception's first argument when it is a string, else empty.
std::string exception_message(hv_obj_t exc);

// Runs `f` under a handler and reports what it raised.
template <typename F>
Raised catch_raise(F f) {
    Raised r;
    nlr_buf_t nlr;
    if (nlr_push(&nlr) == 0) {
        f();
        nlr_pop();
        return r;
    }
    hv_obj_t exc = (hv_obj_t)nlr.ret_val;
    r.type = hv_obj_get_type(exc);
    r.n_args = hv_obj_exception_get_native(exc)->args->len;
    r.message = exception_message(exc);
    return r;
}

// What `f(print)` writes to a print sink, as a string (also checks that the answered count matches when
// `f` answers one).
template <typename F>
std::string printed_by(F f) {
    vstr_t vstr;
    hv_print_t print;
    vstr_init_print(&vstr, 16, &print);
    if constexpr (std::is_same_v<decltype(f(&print)), int>) {
        int n = f(&print);
        EXPECT_EQ((size_t)n, vstr.len);
    } else {
        f(&print);
    }
    std::string s(vstr.buf, vstr.len);
    vstr_clear(&vstr);
    return s;
}

// An object as printed in `kind`.
inline std::string printed_obj(hv_obj_t o, hv_print_kind_t kind) {
    return printed_by([&](const hv_print_t *p) { hv_obj_print_helper(p, o, kind); });
}

// A heap and a reset interned-string pool for each test.
class CoreTest : public HeapTest {};
