// A small name space for completion tests: objects are small integers (0 = the top level), each with the
// names it holds; a name may lead to another object.
#pragma once

#include <string>
#include <vector>

#include "shared/readline/repl.h"

struct FakeName {
    int owner;  // object holding the name (0: top level, -1: a module of the module table)
    std::string name;
    int child;  // object the name leads to, 0 for none
};

// The names of the current test; candidates are offered in this order (duplicates removed).
void fake_names_set(std::vector<FakeName> names);
extern const hv_repl_names_t fake_names;
