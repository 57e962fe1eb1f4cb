// Every program of the program tests, compiled to a file by hvb-cross, loads and prints what its source
// prints when compiled on the board.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/unit/hvb/hvb_fixture.h"

namespace fs = std::filesystem;

namespace {

// Programs whose output depends on more than the code:
// - dir() lists attributes in the slot order of their interned-string numbers, which are handed out in
//   the order strings are first interned: lexing order for source, table order for a file;
// - the depth at which the C stack runs out differs by the frame that loads the module;
// - whether the heap can be emptied after running out depends on the C stack, which the collector scans
//   conservatively: in this process an unoptimised build's frames may still hold a word that points at the
//   filled list (the board's own run of the program is checked by the program tests).
const char *const depends_on_more[] = {"builtins/print_dir.py", "limits/recursion.py", "gc/oom_recovery.py"};

std::vector<fs::path> programs() {
    std::vector<fs::path> out;
    for (const auto &e : fs::recursive_directory_iterator(ONDREL_PY_DIR)) {
        if (e.is_regular_file() && e.path().extension() == ".py") {
            out.push_back(e.path());
        }
    }
    std::sort(out.begin(), out.end());
    return out;
}

TEST(HvbRoundTrip, EveryProgramRunsTheSameFromItsFile) {
    char dir_template[] = "/tmp/hvb-roundtrip-XXXXXX";
    ASSERT_NE(mkdtemp(dir_template), nullptr);
    fs::path dir = dir_template;
    std::vector<fs::path> list = programs();
    ASSERT_GT(list.size(), 20u);
    for (const fs::path &py : list) {
        std::string name = fs::relative(py, ONDREL_PY_DIR).string();
        SCOPED_TRACE(name);
        if (std::find(std::begin(depends_on_more), std::end(depends_on_more), name) != std::end(depends_on_more)) {
            continue;
        }
        fs::path out = dir / (py.stem().string() + ".hvb");
        std::string cmd = std::string(HVB_CROSS) + " -s " + name + " -o " + out.string() + " " + py.string();
        ASSERT_EQ(system(cmd.c_str()), 0) << cmd;
        std::string source = read_file_bytes(py.string());
        RunOutcome want = run_source(source, name.c_str());
        RunOutcome got = run_hvb(read_file_bytes(out.string()), name.c_str());
        EXPECT_EQ(got.ok, want.ok);
        EXPECT_EQ(got.output, want.output);
    }
    fs::remove_all(dir);
}

}  // namespace
