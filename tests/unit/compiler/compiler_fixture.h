// A fresh heap, interned-string pool, Python stack and C-stack bounds for each compiler test, and helpers
// that run the lexer, parser and compiler over a source text.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "py/emitglue.h"
#include "py/obj.h"

class CompilerTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    static constexpr size_t heap_bytes = 1024 * 1024;
    void *heap_block = nullptr;
    void *pystack_block = nullptr;
};

// The outcome of compiling one source text.
struct CompileResult {
    bool ok = false;
    std::string listing;     // the disassembly when ok
    std::string error_type;  // the exception's type name otherwise
    std::string message;     // its message
    std::string file;        // its first traceback entry: file, line, block (empty block: none)
    size_t line = 0;
    std::string block;
};

enum class InputKind { file = 1, single = 0, eval = 2 };

// Lexes, parses and compiles `src` as the file `file_name` and disassembles the result.
CompileResult compile_source(
    const std::string &src, InputKind kind = InputKind::file, const char *file_name = "test.py");
// The tokens of `src`, one per element: "<kind>" or "<kind>:<text>" (text for names, numbers, strings).
std::vector<std::string> lex_tokens(const std::string &src);
