// What holds for any pair of built-in module tables a build makes: each module answers the name it is
// registered under, sits in the table its kind belongs to, and is found by exactly that name.
#include "tests/unit/modules/module_table_fixture.h"

#include <string.h>

#include <string>

#include "py/objstr.h"
#include "py/runtime.h"
#include "py/stackctrl.h"

// Starts a fresh interpreter for each test and checks the linked module tables against their own
// entries and through lookups. The base fixture's setup runs first, then the Python stack is set
// up, then hv_init. One test walks both tables and compares each entry with the allowed names, the
// module's own __name__ and the result of a lookup; the other asks for names that differ slightly
// from a registered one. Both go through lookup, which turns the text into an interned string
// before asking for the module.
void ModuleTables::SetUp() {
    HeapTest::SetUp();
    hv_pystack_init(pystack, pystack + sizeof pystack);
    hv_init();
}

// These are names a table may hold, not names it must hold: a listed module that is not linked
// passes, while a linked module that is not listed fails.
const char *const builtin_module_names[56] = {"__future__", "__main__", "_bleio", "quenmark_bus_device",
    "quenmark_bus_device.i2c_device", "quenmark_bus_device.spi_device", "aesio", "audiobusio", "audiocore",
    "audiodelays", "audiofilters", "audiofreeverb", "audiomixer", "audiomp3", "bitmapfilter", "bitmaptools", "board",
    "builtins", "busdisplay", "busio", "digitalio", "displayio", "epaperdisplay", "fontio", "fourwire", "framebufferio",
    "gc", "getpass", "gifio", "hashlib", "i2cdisplaybus", "jpegio", "lvfontio", "math", "microcontroller", "halvyn",
    "msgpack", "os", "rainbowio", "random", "rotaryio", "sdcardio", "sharpdisplay", "storage", "struct", "supervisor",
    "synthio", "sys", "terminalio", "tilepalettemapper", "time", "traceback", "usb_cdc", "vectorio", "warnings",
    "zlib"};
const char *const extensible_module_names[5] = {"array", "collections", "errno", "io", "json"};

namespace {

template <size_t N>
bool listed(const char *const (&names)[N], const char *name) {
    for (const char *n : names) {
        if (strcmp(n, name) == 0) {
            return true;
        }
    }
    return false;
}

// The length is passed separately so that a test can ask for text with a zero byte in it.
hv_obj_t lookup(const char *name, size_t len, bool extensible) {
    return hv_module_get_builtin(qstr_from_strn(name, len), extensible);
}

// Reads __name__ from the module's globals; a module without one yields a placeholder, so the
// comparison fails with readable text.
std::string module_name(const hv_obj_module_t *m) {
    hv_obj_t name = hv_obj_dict_get(HV_OBJ_FROM_PTR(m->globals), hv_obj_new_qstr(HV_QSTR___name__));
    if (name == HV_OBJ_NULL) {
        return "(no __name__)";
    }
    size_t len;
    const char *s = hv_obj_str_get_data(name, &len);
    return std::string(s, len);
}

}  // namespace

bool registered(const char *name) { return hook_builtin_module_exists(qstr_from_str(name)); }

TEST_F(ModuleTables, EveryModuleAnswersTheNameItIsRegisteredUnderInTheTableOfItsKind) {
    for (bool extensible : {false, true}) {
        const hv_module_table_t &table = extensible ? hv_builtin_extensible_module_map : hv_builtin_module_map;
        for (size_t i = 0; i < table.len; i++) {
            const hv_module_entry_t &e = table.entries[i];
            SCOPED_TRACE(e.name);
            EXPECT_TRUE(extensible ? listed(extensible_module_names, e.name) : listed(builtin_module_names, e.name));
            EXPECT_EQ(module_name(e.module), e.name);
            EXPECT_EQ(lookup(e.name, strlen(e.name), extensible), HV_OBJ_FROM_PTR(e.module));
            // A name present in both tables would fail here.
            EXPECT_EQ(lookup(e.name, strlen(e.name), !extensible), HV_OBJ_NULL);
        }
    }
    // An empty table would skip the loop above and pass, hence the length checks.
    EXPECT_GT(hv_builtin_module_map.len, 0u);
    EXPECT_GT(hv_builtin_extensible_module_map.len, 0u);
}

TEST_F(ModuleTables, OnlyTheWholeNameFindsAModule) {
    hv_obj_t sys = lookup("sys", 3, false);
    ASSERT_NE(sys, HV_OBJ_NULL);
    struct Case {
        const char *text;
        size_t len;
    };
    // The entries of length 4 and 5 with an embedded zero byte would find sys if the comparison
    // stopped at that byte.
    const Case near_misses[] = {{"", 0}, {"s", 1}, {"sy", 2}, {"sysx", 4}, {"sys\0", 4}, {"sys\0x", 5}, {"Sys", 3},
        {"sys.path", 8}, {"builtins_", 9}, {"~~~", 3}};
    for (const Case &c : near_misses) {
        SCOPED_TRACE(std::string(c.text, c.len));
        EXPECT_EQ(lookup(c.text, c.len, false), HV_OBJ_NULL);
        EXPECT_EQ(lookup(c.text, c.len, true), HV_OBJ_NULL);
    }
    EXPECT_EQ(lookup("usys", 4, false), sys);  // the old name of sys, found when no module has it
    EXPECT_EQ(lookup("usys", 4, true), HV_OBJ_NULL);
}
