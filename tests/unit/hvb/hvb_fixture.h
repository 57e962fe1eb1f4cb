// A fresh board interpreter for each module run or load, and helpers that make, load and run .hvb files.
#pragma once

#include <stdint.h>

#include <string>

// What one run printed (standard output, then the report of an exception that escaped) and whether it
// finished without one.
struct RunOutcome {
    bool ok = false;
    std::string output;
};

// Runs `bytes` as the module `name` in __main__ on a fresh interpreter: source text compiled on the
// board, or a .hvb file loaded.
RunOutcome run_source(const std::string &source, const char *name);
RunOutcome run_hvb(const std::string &hvb, const char *name);
// run_hvb, ended by a KeyboardInterrupt once the virtual machine has passed `check_points` check points
// (every loop passes one), so that a damaged file that loops forever still ends.
RunOutcome run_hvb_bounded(const std::string &hvb, const char *name, size_t check_points);

// Loads `hvb` on a fresh interpreter without running it: "" when it loaded, else the exception report
// (type and message).
std::string load_hvb(const std::string &hvb);

// The disassembler's listing of `hvb`, or "" when it does not load.
std::string list_hvb(const std::string &hvb);

// The .hvb form of `source`, made with the board's compiler; fails the test when it cannot be made.
std::string compile_hvb(const std::string &source, const char *name = "test.py");

// A file holding the given bytes.
std::string read_file_bytes(const std::string &path);
