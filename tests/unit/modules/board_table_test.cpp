// The board's tables hold the modules of the runtime beside the core's.
#include "tests/unit/modules/module_table_fixture.h"

TEST_F(ModuleTables, TheBoardHasTheModulesOfTheRuntime) {
    for (const char *name : {"builtins", "sys", "os", "storage", "supervisor", "usb_cdc", "io"}) {
        EXPECT_TRUE(registered(name)) << name;
    }
}
