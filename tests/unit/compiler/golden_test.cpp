// Golden listings: each tests/dis/NAME.py compiles to exactly the listing in tests/dis/NAME.py.dis. The
// programs together use every instruction family, both jump forms, both line-table entry forms, closures,
// comprehensions, exception blocks and the coroutine forms. To refresh a listing after a deliberate change:
// `ondrel dis NAME.py > NAME.py.dis` in tests/dis, then review the difference.
#include "tests/unit/compiler/compiler_fixture.h"

#include <fstream>
#include <sstream>

namespace {

std::string read_text(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

class GoldenTest : public CompilerTest, public ::testing::WithParamInterface<const char *> {};

TEST_P(GoldenTest, ListingMatches) {
    std::string name = std::string(GetParam()) + ".py";
    std::string dir = ONDREL_DIS_DIR;
    std::string src = read_text(dir + "/" + name);
    std::string want = read_text(dir + "/" + name + ".dis");
    ASSERT_FALSE(src.empty()) << name;
    ASSERT_FALSE(want.empty()) << name << ".dis";
    CompileResult r = compile_source(src, InputKind::file, name.c_str());
    ASSERT_TRUE(r.ok) << r.error_type << ": " << r.message;
    EXPECT_EQ(r.listing, want);
}

INSTANTIATE_TEST_SUITE_P(Programs, GoldenTest, ::testing::Values("basics", "control", "functions", "async", "lines"));

}  // namespace
