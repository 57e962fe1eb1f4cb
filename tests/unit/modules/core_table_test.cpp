// The host tools' tables come from the interpreter core's sources alone: the core's modules, none of the
// runtime's.
#include "tests/unit/modules/module_table_fixture.h"

TEST_F(ModuleTables, TheCoreTablesHoldOnlyTheCoresModules) {
    for (const char *name : {"__main__", "builtins", "sys", "gc", "math", "struct", "array", "io"}) {
        EXPECT_TRUE(registered(name)) << name;
    }
    for (const char *name : {"os", "storage", "supervisor", "usb_cdc", "gifio", "audiomp3"}) {
        EXPECT_FALSE(registered(name)) << name;
    }
}
