// Statement continuation and name completion over a fake name space.
#include <gtest/gtest.h>

#include <string>

#include "py/hvprint.h"
#include "shared/readline/repl.h"
#include "tests/unit/readline/fake_names.h"

namespace {
std::vector<FakeName> names_now;
std::vector<std::string> candidates;

hv_obj_t fake_lookup(hv_obj_t obj, const char *name, size_t len) {
    int owner = obj == HV_OBJ_NULL ? 0 : (int)HV_OBJ_SMALL_INT_VALUE(obj);
    for (const FakeName &n : names_now) {
        if (n.owner == owner && n.name == std::string(name, len) && n.child != 0) {
            return HV_OBJ_NEW_SMALL_INT(n.child);
        }
    }
    return HV_OBJ_NULL;
}
size_t fake_count(void) { return candidates.size(); }
const char *fake_name(size_t i, size_t *len) {
    *len = candidates[i].size();
    return candidates[i].c_str();
}
bool fake_exists(hv_obj_t obj, const char *name, size_t len, bool is_import) {
    int owner = is_import ? -1 : obj == HV_OBJ_NULL ? 0 : (int)HV_OBJ_SMALL_INT_VALUE(obj);
    for (const FakeName &n : names_now) {
        if (n.owner == owner && n.name == std::string(name, len)) return true;
    }
    return false;
}
}  // namespace

const hv_repl_names_t fake_names = {fake_lookup, fake_count, fake_name, fake_exists};

void fake_names_set(std::vector<FakeName> names) {
    names_now = std::move(names);
    candidates.clear();
    for (const FakeName &n : names_now) {
        bool seen = false;
        for (const std::string &c : candidates) seen |= c == n.name;
        if (!seen) candidates.push_back(n.name);
    }
}

namespace {

TEST(Continuation, UnfinishedStatements) {
    struct {
        const char *text;
        bool more;
    } cases[] = {
        {"", false},
        {"x = 1", false},
        {"if x:", true},
        {"if x:\n    y\n", false},  // an empty line ends a compound statement
        {"if x:\n    y", true},
        {"while True:", true},
        {"for i in r:", true},
        {"try:", true},
        {"with f:", true},
        {"def f():", true},
        {"class A:", true},
        {"async def f():", true},
        {"@decorator", true},
        {"iffy = 1", false},  // a keyword only as a whole word
        {"format(x)", false},
        {"classes = 2", false},
        {"f(1,", true},
        {"x = [1,\n 2", true},
        {"d = {1: (2,", true},
        {"x = (1)", false},
        {"x = 1 + \\", true},
        {"s = '''abc", true},
        {"s = \"\"\"abc", true},
        {"s = '''abc'''", false},
        {"s = '(' ", false},  // brackets inside strings do not count
        {"s = \"it's\"", false},
        {"s = 'a\\'('", false},  // an escaped quote does not end the string
        {"s = '''a\\''''", false},
        {"print(1)  # :(", false},  // nor do brackets and quotes in a comment
        {"x = ')'  # (", false},
    };
    for (auto &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(hv_repl_continue_with_input(c.text), c.more);
    }
}

std::string printed;
void collect(void *, const char *s, size_t n) { printed.append(s, n); }
const hv_print_t collect_print = {nullptr, collect};

struct Completion {
    size_t n;
    std::string text;
};

Completion complete(const char *line) {
    printed.clear();
    const char *c = nullptr;
    size_t n = hv_repl_autocomplete_with(&fake_names, line, strlen(line), &collect_print, &c);
    Completion r{n, ""};
    if (n != 0 && n != (size_t)-1) r.text.assign(c, n);
    return r;
}

TEST(Completion, SingleCommonAndNone) {
    fake_names_set({{0, "print", 0}, {0, "pressure", 0}, {0, "prune", 0}, {0, "_private", 0}, {0, "os", 1},
        {1, "path", 2}, {1, "pathsep", 0}, {2, "join", 0}, {0, "abc", 0}, {-1, "math", 0}, {-1, "machine", 0},
        {0, "unused_elsewhere", 0}, {3, "orphan", 0}});
    struct {
        const char *line;
        size_t n;
        const char *text;
    } cases[] = {
        {"pri", 2, "nt"}, {"x = pri", 2, "nt"},         // the trailing word only
        {"prun", 1, "e"}, {"print", 0, ""},             // already complete: nothing more in common
        {"_p", 6, "rivate"}, {"os.pa", 2, "th"},        // "path" and "pathsep" share "path"
        {"os.path.j", 3, "oin"}, {"os.nope.j", 0, ""},  // a missing part of the dotted prefix
        {"orp", 0, ""},                                 // exists only inside another object
        {"zzz", 0, ""}, {"imp", 4, "ort "},             // a start of "import" completes the keyword
        {"i", 6, "mport "}, {"import ma", 0, ""},       // "math" and "machine": a list, see below
        {"import mat", 1, "h"}, {"import pri", 0, ""},  // modules only after "import "
    };
    for (auto &c : cases) {
        SCOPED_TRACE(c.line);
        Completion r = complete(c.line);
        if (std::string(c.line) == "import ma") {
            EXPECT_EQ(r.n, (size_t)-1);
            EXPECT_EQ(printed, "\nmath            machine\n");
            continue;
        }
        EXPECT_EQ(r.n, c.n);
        EXPECT_EQ(r.text, c.text);
        EXPECT_EQ(printed, "");
    }
}

TEST(Completion, ListInColumns) {
    fake_names_set({{0, "print", 0}, {0, "pressure", 0}, {0, "prune", 0}});
    EXPECT_EQ(complete("pr").n, (size_t)-1);
    EXPECT_EQ(printed, "\nprint           pressure        prune\n");

    // Words of 15 characters leave a gap of 1 to the next column, so they take two slots; a word that
    // would pass 64 characters starts the next line.
    fake_names_set({{0, "aaaaaaaaaaaaaa1", 0}, {0, "aaaaaaaaaaaaaa2", 0}, {0, "aaaaaaaaaaaaaa3", 0}, {0, "ab", 0},
        {0, "ac", 0}, {0, "ad", 0}, {0, "bc", 0}, {0, "_hidden", 0}});
    EXPECT_EQ(complete("x = ").n, (size_t)-1);  // empty prefix: all but the "_" names
    std::string pad17(17, ' ');
    EXPECT_EQ(printed, "\naaaaaaaaaaaaaa1" + pad17 + "aaaaaaaaaaaaaa2\naaaaaaaaaaaaaa3" + pad17 + "ab"
                           + std::string(14, ' ') + "ac\nad" + std::string(14, ' ') + "bc\n");
}

}  // namespace
