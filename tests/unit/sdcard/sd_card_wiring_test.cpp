// An SD card in the wiring file and through the control socket: its keys, the refusals with the file, the
// line and the reason, and the slot's operations (taking the card out, putting one in, faults, counters).
#include <gtest/gtest.h>

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <nlohmann/json.hpp>
#include <string>

#include "sim/devices/board_parts.h"
#include "sim/devices/sd_card_slot.h"
#include "sim/devices/spi_bus.h"
#include "sim/host/control_protocol.h"
#include "sim/host/wiring.h"

using json = nlohmann::json;

namespace {

// Feeds wiring entries to the parser and JSON lines to the control socket's handler, both
// in-process, with image files in a fresh temporary directory. Parser tests stop at the parsed
// wiring or its error text. Socket tests pass the parsed wiring to wiring_attach first, because
// the handler finds the slot by name among the board's parts. Those parts are global state, so
// they are cleared before and after each test.
class SdCardWiring : public ::testing::Test {
protected:
    void SetUp() override {
        char dir_template[] = "/tmp/sdcard-wiring-XXXXXX";
        ASSERT_NE(mkdtemp(dir_template), nullptr);
        dir = dir_template;
        // 8 MiB gives 8388608 / 512 = 16384 blocks, the count the status tests expect. The 1000
        // bytes of tiny.img fall below the 2 KiB minimum, so it opens but is refused as a card.
        make_image("card.img", 8 << 20);
        make_image("tiny.img", 1000);
        board_parts_clear();
    }
    void TearDown() override {
        board_parts_clear();
        // unlink fails harmlessly for other.img in tests that never create it. rmdir removes only
        // an empty directory, so a new file made by a test has to be added to this list.
        for (const char *f : {"card.img", "tiny.img", "other.img"}) unlink((dir + "/" + f).c_str());
        rmdir(dir.c_str());
    }
    void make_image(const char *name, off_t size) {
        int fd = open((dir + "/" + name).c_str(), O_RDWR | O_CREAT | O_TRUNC, 0644);
        ASSERT_GE(fd, 0);
        // Sets the length without writing data, so the image reads as zeros.
        ASSERT_EQ(ftruncate(fd, size), 0);
        close(fd);
    }
    // Parses `entry` as the keys of one [[spi]] entry in a file beside the images.
    bool parse(const std::string &entry, wiring &w, std::string &error) {
        return wiring_parse("[[spi]]\nname = \"sd\"\ncs = \"D10\"\n" + entry, dir + "/w.toml", w, error);
    }
    // With exceptions turned off, a reply that is not JSON becomes a discarded value instead of
    // throwing out of the parse.
    json ask(const std::string &line) { return json::parse(control_handle(line, subs), nullptr, false); }

    std::string dir;
    control_subscriptions subs;
};

TEST_F(SdCardWiring, ReadsTheCardsKeysWithTheImageBesideTheFile) {
    wiring w;
    std::string error;
    ASSERT_TRUE(
        parse("model = \"sd_card\"\nimage = \"card.img\"\npresent = false\nversion = 1\nwrite_error = "
              "true\nread_error_block = 7\nremove_during_block = 9\n",
            w, error))
        << error;
    // The entry under test is taken from the end of the list. Its D10 has to come out as port 1,
    // pin 12.
    const wiring_entry &e = w.entries.back();
    EXPECT_EQ(e.kind, part_kind::sd_card);
    EXPECT_EQ(e.pin.port, 1);
    EXPECT_EQ(e.pin.pin, 12);
    EXPECT_EQ(e.sd.image, dir + "/card.img");
    EXPECT_FALSE(e.sd.present);
    EXPECT_EQ(e.sd.version, 1);
    EXPECT_TRUE(e.sd.faults.write_error);
    EXPECT_EQ(e.sd.faults.read_error_block, 7u);
    EXPECT_EQ(e.sd.faults.remove_during_block, 9u);
}

TEST_F(SdCardWiring, RefusesBadEntriesWithFileLineAndReason) {
    struct {
        const char *entry;
        const char *error;  // after "DIR/w.toml:"
    } cases[] = {
        {"model = \"sd_card\"\n", "1: missing key image"},
        {"model = \"sd_card\"\nimage = \"missing.img\"\n", "5: image DIR/missing.img: No such file or directory"},
        {"model = \"sd_card\"\nimage = \"tiny.img\"\n", "5: image DIR/tiny.img: the image is smaller than 2 KiB"},
        {"model = \"sd_card\"\nimage = \"card.img\"\nversion = 3\n", "6: version must be 1 to 2"},
        {"model = \"sd_card\"\nimage = \"card.img\"\nwrite_error = 1\n", "6: write_error must be true or false"},
        {"model = \"sd_card\"\nimage = \"card.img\"\nreplies = [1]\n", "6: unknown key replies for model sd_card"},
        {"model = \"spi_probe\"\nimage = \"card.img\"\n", "5: unknown key image for model spi_probe"},
        {"model = \"sd_card\"\nimage = \"card.img\"\nread_error_block = -1\n",
            "6: read_error_block must be 0 to 9223372036854775807"},
        {"model = \"sdcard\"\nimage = \"card.img\"\n",
            "4: model must be \"spi_probe\", \"sd_card\", \"st7789\" or \"ili9341\""},
    };
    for (const auto &c : cases) {
        wiring w;
        std::string error;
        EXPECT_FALSE(parse(c.entry, w, error)) << c.entry;
        std::string expected = dir + "/w.toml:" + c.error;
        size_t at = expected.find("DIR");
        if (at != std::string::npos) expected.replace(at, 3, dir);
        EXPECT_EQ(error, expected) << c.entry;
    }
}

TEST_F(SdCardWiring, TheControlSocketTakesTheCardOutAndPutsOneIn) {
    wiring w;
    std::string error;
    ASSERT_TRUE(parse("model = \"sd_card\"\nimage = \"card.img\"\n", w, error)) << error;
    wiring_attach(w);
    json status = ask(R"({"op": "sd_status", "device": "sd"})");
    EXPECT_EQ(status["ok"], true);
    EXPECT_EQ(status["present"], true);
    EXPECT_EQ(status["capacity"], "standard");
    EXPECT_EQ(status["blocks"], 16384);
    EXPECT_EQ(ask(R"({"op": "sd_remove", "device": "sd"})")["ok"], true);
    // The slot stays a device after its card is taken out, so it still answers, with present
    // false.
    EXPECT_EQ(ask(R"({"op": "sd_status", "device": "sd"})")["present"], false);

    json bad = ask(R"({"op": "sd_insert", "device": "sd", "image": "/nonexistent.img"})");
    EXPECT_EQ(bad["error"], "field \"image\": /nonexistent.img: No such file or directory");
    bad = ask(R"({"op": "sd_faults", "device": "sd", "read_error_block": "3"})");
    EXPECT_EQ(bad["error"], "field \"read_error_block\" must be an integer");
    bad = ask(R"({"op": "sd_status", "device": "LED0"})");
    EXPECT_EQ(bad["error"], "field \"device\": LED0 is a led, not a sd_card");

    // 4 MiB is 4194304 / 512 = 8192 blocks, half of card.img, so the count below proves that the
    // new image is in the slot.
    make_image("other.img", 4 << 20);
    json in = ask(R"({"op": "sd_insert", "device": "sd", "image": ")" + dir + R"(/other.img", "write_error": true})");
    EXPECT_EQ(in["ok"], true) << in.dump();
    status = ask(R"({"op": "sd_status", "device": "sd"})");
    EXPECT_EQ(status["present"], true);
    EXPECT_EQ(status["blocks"], 8192);
    EXPECT_EQ(ask(R"({"op": "devices"})")["devices"].back()["kind"], "sd_card");
}

// The two images fail at different stages: one cannot be opened, the other opens but is too small.
// The status is asked after each, and 16384 blocks shows that the card still there is the original
// one.
TEST_F(SdCardWiring, ARefusedInsertLeavesTheCardInTheSlot) {
    wiring w;
    std::string error;
    ASSERT_TRUE(parse("model = \"sd_card\"\nimage = \"card.img\"\n", w, error)) << error;
    wiring_attach(w);
    struct {
        std::string image;
        std::string error;
    } refused[] = {
        {"/nonexistent.img", "field \"image\": /nonexistent.img: No such file or directory"},
        {dir + "/tiny.img", "field \"image\": " + dir + "/tiny.img: the image is smaller than 2 KiB"},
    };
    for (const auto &r : refused) {
        json bad = ask(R"({"op": "sd_insert", "device": "sd", "image": ")" + r.image + R"("})");
        EXPECT_EQ(bad["error"], r.error);
        json status = ask(R"({"op": "sd_status", "device": "sd"})");
        EXPECT_EQ(status["present"], true) << r.image;
        EXPECT_EQ(status["blocks"], 16384) << r.image;
    }
}

}  // namespace
