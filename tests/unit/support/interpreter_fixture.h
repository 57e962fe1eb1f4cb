// A fresh interpreter for each test: the C-stack check set for this thread, a heap in host memory, an
// 8 KiB Python stack and hv_init. Tests of the heap itself, which need the board's own areas, use HeapTest.
#pragma once

#include <gtest/gtest.h>
#include <stddef.h>

#include <string>

#include "py/obj.h"

class InterpreterTest : public ::testing::Test {
protected:
    explicit InterpreterTest(size_t heap_bytes = 1024 * 1024) : heap_bytes(heap_bytes) {}
    void SetUp() override;
    void TearDown() override;
    // The repr() text of `o`, as a program would print it.
    static std::string repr(hv_obj_t o);

private:
    size_t heap_bytes;
    void *heap = nullptr;
    void *pystack = nullptr;
};
