// The board's tables hold every module of the firmware, the least modules that stand in for those not
// specified further among them.
#include "tests/unit/modules/module_table_fixture.h"

TEST_F(ModuleTables, TheBoardHasEachModuleThatIsNotSpecifiedFurther) {
    for (const char *name : {"bitmapfilter", "gifio", "jpegio", "epaperdisplay", "framebufferio", "sharpdisplay",
             "audiomp3", "audiofilters", "audiofreeverb"}) {
        EXPECT_TRUE(registered(name)) << name;
    }
    for (const char *name : {"builtins", "sys", "os", "storage", "supervisor", "usb_cdc", "io"}) {
        EXPECT_TRUE(registered(name)) << name;
    }
}
