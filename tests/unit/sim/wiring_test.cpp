// The wiring file's parser: what it makes of good files, and every refusal with the file, the line and
// the reason.
#include <gtest/gtest.h>

#include "sim/host/wiring.h"

namespace {
// Runs the wiring parser on TOML text, or on a file path, and checks the entries it builds or the
// error it returns. Accepted input fills a fresh wiring, in which find looks entries up by name.
// Refused input comes from a table pairing each text with the start of its expected message, and
// must leave the wiring without entries. find returns a pointer into w.entries, so it holds only
// while that wiring lives unchanged, and null when no entry has the name.
const wiring_entry *find(const wiring &w, const std::string &name) {
    for (const wiring_entry &e : w.entries) {
        if (e.name == name) return &e;
    }
    return nullptr;
}

TEST(WiringFile, WithoutEntriesTheBoardIsTheBareDK) {
    wiring w = wiring_defaults();
    ASSERT_EQ(w.entries.size(), 8u);
    const wiring_entry *led1 = find(w, "LED1"), *button3 = find(w, "BUTTON3");
    // These stop the test instead of just recording a failure, because the pointers are
    // dereferenced below.
    ASSERT_NE(led1, nullptr);
    ASSERT_NE(button3, nullptr);
    EXPECT_EQ(led1->kind, part_kind::led);
    EXPECT_EQ(led1->pin.port, 0);
    EXPECT_EQ(led1->pin.pin, 29);
    // The board's own LED is active low, while an LED declared in a file defaults to active high.
    EXPECT_FALSE(led1->active_high);
    EXPECT_EQ(button3->pin.pin, 8);
    EXPECT_FALSE(button3->active_high);
}

TEST(WiringFile, ReadsEveryKindOfEntryWithPinsByEitherName) {
    // The two i2c tables differ in model, so each brings its own keys. Pins appear both as port
    // and number (P1_04) and as board names (D3, PUSH_BUTTON_1), and both forms must resolve.
    const char *text = R"(dk_buttons = false
[[button]]
name = "go"
pin = "PUSH_BUTTON_1"
active = "high"
[[led]]
name = "red"
pin = "P1_04"
[[encoder]]
name = "knob"
pin_a = "D3"
pin_b = "D4"
switch = "D5"
[[i2c]]
name = "regs"
model = "registers"
address = 0x40
size = 16
initial = [1, 2, 255]
[[i2c]]
name = "temp"
model = "tmp102"
address = 0x49
temperature = -12.5
[[spi]]
name = "probe"
model = "spi_probe"
cs = "D10"
replies = [0x1FF, 7]
)";
    wiring w;
    std::string error;
    ASSERT_TRUE(wiring_parse(text, "w.toml", w, error)) << error;
    // dk_buttons = false drops the board's buttons and leaves its LEDs, so BUTTON1 is gone while
    // LED0 is still found.
    EXPECT_EQ(find(w, "BUTTON1"), nullptr);
    ASSERT_NE(find(w, "LED0"), nullptr);
    const wiring_entry *go = find(w, "go"), *red = find(w, "red"), *knob = find(w, "knob");
    const wiring_entry *regs = find(w, "regs"), *temp = find(w, "temp"), *probe = find(w, "probe");
    ASSERT_TRUE(go && red && knob && regs && temp && probe);
    EXPECT_EQ(go->pin.pin, 23);
    EXPECT_TRUE(go->active_high);
    EXPECT_TRUE(red->active_high);  // a wired LED lights at high unless it says otherwise
    // P1_04 splits into port 1 and pin 4.
    EXPECT_EQ(red->pin.port, 1);
    EXPECT_EQ(red->pin.pin, 4);
    // The encoder spreads over three fields: pin_a goes to pin, pin_b to pin_b and switch to push.
    // D3, D4 and D5 are pins 5, 6 and 7.
    EXPECT_EQ(knob->pin.pin, 5);
    EXPECT_EQ(knob->pin_b.pin, 6);
    EXPECT_EQ(knob->push.pin, 7);
    // For an [[i2c]] table the kind comes from its model key, not from the table's name.
    EXPECT_EQ(regs->kind, part_kind::registers);
    EXPECT_EQ(regs->address, 0x40);
    EXPECT_EQ(regs->size, 16u);
    // Only the three listed values are kept; the vector is not padded to the size of 16.
    EXPECT_EQ(regs->initial, (std::vector<uint8_t>{1, 2, 255}));
    EXPECT_EQ(temp->kind, part_kind::tmp102);
    EXPECT_DOUBLE_EQ(temp->celsius, -12.5);
    // The chip select shares the pin field that buttons and LEDs use.
    EXPECT_EQ(probe->pin.pin, 12);
    // 0x1FF is 511, the largest reply accepted. It does not fit in a byte, hence the 16-bit
    // elements.
    EXPECT_EQ(probe->replies, (std::vector<uint16_t>{0x1FF, 7}));
}

TEST(WiringFile, RefusesBadFilesNamingTheLineAndTheReason) {
    // Several numbers sit just past a limit: address 0x78 is 120 against a top of 119, a reply of
    // 512 against 511, an initial value of 256 against 255. Keep them there when a range changes,
    // or the edge is no longer tested.
    struct {
        const char *text;
        const char *error;
    } cases[] = {
        {"[[button]]\nname = \"x\"\npin = \n", "w.toml:3: "},  // not TOML: toml++'s own reason follows
        {"colour = 3\n", "w.toml:1: unknown key colour"},
        {"dk_leds = 1\n", "w.toml:1: dk_leds must be true or false"},
        {"ble = 1\n", "w.toml:1: ble must be a table ([ble])"},
        {"[ble]\nrange = 3\n", "w.toml:2: unknown key range in [ble]"},
        {"[ble]\ndistance = \"far\"\n", "w.toml:2: distance must be a number of metres from 0.01 to 655"},
        {"[ble]\ndistance = 0\n", "w.toml:2: distance must be a number of metres from 0.01 to 655"},
        {"[ble]\ndistance = 655.5\n", "w.toml:2: distance must be a number of metres from 0.01 to 655"},
        {"[ble]\ndistance = nan\n", "w.toml:2: distance must be a number of metres from 0.01 to 655"},
        {"[button]\nname = \"x\"\n", "w.toml:1: button must be an array of tables ([[button]])"},
        {"[[button]]\nname = \"x\"\npin = \"D2\"\ncolour = 1\n", "w.toml:4: unknown key colour in [[button]]"},
        {"[[button]]\npin = \"D2\"\n", "w.toml:1: missing key name"},
        {"[[button]]\nname = \"x\"\n", "w.toml:1: missing key pin"},
        {"[[led]]\nname = \"x\"\npin = 4\n", "w.toml:3: pin must be a string"},
        {"[[led]]\nname = \"x\"\npin = \"P2_01\"\n", "w.toml:3: pin: no pin named P2_01"},
        {"[[led]]\nname = \"x\"\npin = \"P1_16\"\n", "w.toml:3: pin: no pin named P1_16"},
        {"[[led]]\nname = \"x\"\npin = \"D2\"\nactive = \"on\"\n", "w.toml:4: active must be \"low\" or \"high\""},
        {"[[button]]\nname = \"x\"\npin = \"P0_28\"\n", "w.toml:3: pin: pin P0_28 is already wired to LED0"},
        {"[[led]]\nname = \"a\"\npin = \"D2\"\n[[button]]\nname = \"b\"\npin = \"P1_04\"\n",
            "w.toml:6: pin: pin P1_04 is already wired to a"},
        {"[[encoder]]\nname = \"k\"\npin_a = \"D3\"\npin_b = \"D3\"\n",
            "w.toml:4: pin_b: pin P1_05 is already wired to k"},
        {"[[led]]\nname = \"x\"\npin = \"D13\"\n", "w.toml:3: pin: D13 is the SPI bus's SCK"},
        {"[[led]]\nname = \"LED2\"\npin = \"D2\"\n", "w.toml:2: name LED2 is used twice"},
        {"[[led]]\nname = \"\"\npin = \"D2\"\n", "w.toml:2: name must not be empty"},
        {"[[i2c]]\nname = \"x\"\nmodel = \"eeprom\"\naddress = 0x50\n",
            "w.toml:3: model must be \"registers\", \"tmp102\" or \"ssd1306\""},
        {"[[i2c]]\nname = \"x\"\nmodel = \"registers\"\naddress = 0x78\n", "w.toml:4: address must be 8 to 119"},
        {"[[i2c]]\nname = \"x\"\nmodel = \"ssd1306\"\naddress = 0x50\n",
            "w.toml:4: address: an SSD1306 answers at 0x3C or 0x3D only"},
        {"[[i2c]]\nname = \"x\"\nmodel = \"ssd1306\"\naddress = 0x3C\nsize = 4\n",
            "w.toml:5: unknown key size for model ssd1306"},
        {"[[spi]]\nname = \"x\"\nmodel = \"spi_probe\"\ncs = \"D10\"\ndc = \"D9\"\n",
            "w.toml:5: unknown key dc for model spi_probe"},
        {"[[spi]]\nname = \"x\"\nmodel = \"st7789\"\ncs = \"D10\"\ndc = \"D10\"\n",
            "w.toml:5: dc: pin P1_12 is already wired to x"},
        {"[[spi]]\nname = \"x\"\nmodel = \"st7735\"\ncs = \"D10\"\n",
            "w.toml:3: model must be \"spi_probe\", \"sd_card\", \"st7789\" or \"ili9341\""},
        {"[[i2c]]\nname = \"x\"\nmodel = \"registers\"\naddress = \"0x40\"\n", "w.toml:4: address must be an integer"},
        {"[[i2c]]\nname = \"x\"\nmodel = \"tmp102\"\naddress = 0x40\n",
            "w.toml:4: address: a TMP102 answers at 0x48 to 0x4B only"},
        {"[[i2c]]\nname = \"a\"\nmodel = \"registers\"\naddress = 0x48\n[[i2c]]\nname = \"b\"\nmodel = \"tmp102\"\n"
         "address = 0x48\n",
            "w.toml:8: address 0x48 is already used by a"},
        {"[[i2c]]\nname = \"x\"\nmodel = \"registers\"\naddress = 0x40\nsize = 300\n",
            "w.toml:5: size must be 1 to 256"},
        {"[[i2c]]\nname = \"x\"\nmodel = \"registers\"\naddress = 0x40\nsize = 2\ninitial = [1, 2, 3]\n",
            "w.toml:6: initial holds more values than the chip has registers"},
        {"[[i2c]]\nname = \"x\"\nmodel = \"registers\"\naddress = 0x40\ninitial = [1, 256]\n",
            "w.toml:5: initial must be 0 to 255"},
        {"[[i2c]]\nname = \"x\"\nmodel = \"registers\"\naddress = 0x40\ntemperature = 3\n",
            "w.toml:5: unknown key temperature for model registers"},
        {"[[i2c]]\nname = \"x\"\nmodel = \"tmp102\"\naddress = 0x48\ntemperature = 200.0\n",
            "w.toml:5: temperature must be -55 to 150 (C), the sensor's range"},
        {"[[spi]]\nname = \"x\"\nmodel = \"spi_probe\"\n", "w.toml:1: missing key cs"},
        {"[[spi]]\nname = \"x\"\nmodel = \"spi_probe\"\ncs = \"D10\"\nreplies = [512]\n",
            "w.toml:5: replies must be 0 to 511"},
    };
    for (const auto &c : cases) {
        // A fresh wiring for each case keeps one case's entries from spoiling the emptiness check
        // of the next.
        wiring w;
        std::string error;
        EXPECT_FALSE(wiring_parse(c.text, "w.toml", w, error)) << c.text;
        // rfind with position 0 can match only at the start, so it returns 0 for a prefix and npos
        // otherwise. A prefix is enough because the first case ends in toml++'s own wording.
        EXPECT_EQ(error.rfind(c.error, 0), 0u) << "got " << error << " for\n" << c.text;
        // This also covers texts whose first table is good: LED a on D2 must not remain when
        // button b then asks for the same pin.
        EXPECT_TRUE(w.entries.empty());
    }
}

TEST(WiringFile, LeavingTheDKsPartsOutFreesTheirPinsAndNames) {
    wiring w;
    std::string error;
    // The button takes both the name and the pin of the board's LED0. With the LEDs present either
    // one is refused, so success needs both to be freed.
    ASSERT_TRUE(wiring_parse("dk_leds = false\n[[button]]\nname = \"LED0\"\npin = \"P0_28\"\n", "w.toml", w, error))
        << error;
    // Four of the eight default parts are LEDs; the other four and this button make five.
    ASSERT_EQ(w.entries.size(), 5u);
    EXPECT_EQ(find(w, "LED0")->kind, part_kind::button);
}

TEST(WiringFile, TheExamplesOfEveryKindAreAccepted) {
    // Only acceptance is checked here, not the resulting entries. The list is fixed, so a new
    // example file is tested only once its name is added.
    for (const char *name : {"buttons", "leds", "encoder", "i2c_registers", "tmp102", "spi_probe"}) {
        wiring w;
        std::string error;
        // The directory macro is joined to "/" by the compiler, so it must expand to a string
        // literal.
        EXPECT_TRUE(wiring_parse_file(std::string(ONDREL_EXAMPLES_DIR "/") + name + ".toml", w, error)) << error;
    }
}

TEST(WiringFile, AFileThatCannotBeReadIsNamed) {
    wiring w;
    std::string error;
    EXPECT_FALSE(wiring_parse_file("/nonexistent/w.toml", w, error));
    // The message has no line number, since no text was parsed; after the path comes the system's
    // wording for a missing file.
    EXPECT_EQ(error, "/nonexistent/w.toml: No such file or directory");
}
}  // namespace
