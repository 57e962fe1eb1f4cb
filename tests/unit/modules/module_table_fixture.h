// A running interpreter (fresh heap, Python stack and state) for looking modules up in whichever built-in
// module tables the test program links, and the module names the tables may hold.
#pragma once

#include <gtest/gtest.h>

#include <stdint.h>

#include "py/objmodule.h"
#include "tests/unit/heap/heap_fixture.h"

class ModuleTables : public HeapTest {
protected:
    void SetUp() override;
    alignas(8) uint8_t pystack[2048];
};

// Every name the built-in table may hold, and every name the extensible table may hold.
extern const char *const builtin_module_names[56];
extern const char *const extensible_module_names[5];
// Whether the linked tables hold a module of that name (in either table).
bool registered(const char *name);
