// boot.py's output kept for /boot_out.txt: the 512-byte cap with its truncation marker, and the file
// rewritten only when its bytes differ from the capture.
#include <gtest/gtest.h>

#include <string>

#include "lib/fatfs/ff.h"
#include "supervisor/filesystem.h"
#include "supervisor/shared/boot_output.h"
#include "tests/unit/flash/flash_fixture.h"
#include "tests/unit/heap/heap_fixture.h"

namespace {

const std::string marker = "[truncated due to length]\n";

class BootOutput : public HeapTest {
protected:
    void TearDown() override {
        boot_output_stop();
        HeapTest::TearDown();
    }
    // The capture after writing `chunks` in turn.
    std::string capture(std::initializer_list<std::string> chunks) {
        vstr_t *captured = boot_output_start();
        for (const std::string &c : chunks) boot_output_capture(c.data(), c.size());
        return std::string(captured->buf, captured->len);
    }
};

TEST_F(BootOutput, OutputUpToTheRoomForTheMarkerIsKeptWhole) {
    const std::string fits(512 - marker.size(), 'a');
    EXPECT_EQ(capture({fits}), fits);
    EXPECT_EQ(capture({fits.substr(0, 100), fits.substr(100)}), fits);
}

TEST_F(BootOutput, OutputPastTheRoomIsCutAtTheSameByteAndMarked) {
    const std::string text(600, 'b');
    const size_t room = 512 - marker.size();
    const std::string expected = text.substr(0, room) + marker;
    // However the output comes in chunks, the cut falls at the same byte and the file is 512 bytes.
    for (size_t split : {size_t(0), size_t(1), room - 1, room, room + 1, size_t(599)}) {
        std::string got = capture({text.substr(0, split), text.substr(split)});
        EXPECT_EQ(got, expected) << "split at " << split;
        EXPECT_EQ(got.size(), 512u);
    }
    // One byte past the room is enough to cut.
    EXPECT_EQ(capture({std::string(room + 1, 'c')}), std::string(room, 'c') + marker);
}

TEST_F(BootOutput, NothingIsCapturedAfterTheCutOrAfterStopping) {
    const size_t room = 512 - marker.size();
    EXPECT_EQ(capture({std::string(room + 1, 'd'), "more"}), std::string(room, 'd') + marker);
    vstr_t *captured = boot_output_start();
    boot_output_capture("kept", 4);
    boot_output_stop();
    boot_output_capture("dropped", 7);
    EXPECT_EQ(std::string(captured->buf, captured->len), "kept");
}

// Over the internal drive on blank simulated flash.
class BootOutFile : public BootOutput {
protected:
    void SetUp() override {
        BootOutput::SetUp();
        flash_power_up(true);
        ASSERT_TRUE(filesystem_init(true, false));
        vfs = filesystem_ondrel();
    }

    void put(const std::string &text) {
        FIL f;
        UINT bw = 0;
        ASSERT_EQ(f_open(&vfs->fatfs, &f, "/boot_out.txt", FA_WRITE | FA_CREATE_ALWAYS), FR_OK);
        ASSERT_EQ(f_write(&f, text.data(), (UINT)text.size(), &bw), FR_OK);
        ASSERT_EQ(f_close(&f), FR_OK);
        // A date no write by the firmware gives, so that a rewrite shows.
        FILINFO info = {};
        info.fdate = old_date;
        ASSERT_EQ(f_utime(&vfs->fatfs, "/boot_out.txt", &info), FR_OK);
    }
    std::string get(WORD *date) {
        FILINFO info;
        EXPECT_EQ(f_stat(&vfs->fatfs, "/boot_out.txt", &info), FR_OK);
        *date = info.fdate;
        FIL f;
        char buf[1024];
        UINT br = 0;
        EXPECT_EQ(f_open(&vfs->fatfs, &f, "/boot_out.txt", FA_READ), FR_OK);
        EXPECT_EQ(f_read(&f, buf, sizeof buf, &br), FR_OK);
        f_close(&f);
        return std::string(buf, br);
    }
    void write_capture(const std::string &text) {
        vstr_t *captured = boot_output_start();
        boot_output_capture(text.data(), text.size());
        boot_output_stop();
        boot_output_write_file(vfs, captured);
    }

    static constexpr WORD old_date = (19 << 9) | (1 << 5) | 1;  // 1999-01-01
    fs_user_mount_t *vfs = nullptr;
};

TEST_F(BootOutFile, AMissingFileIsWritten) {
    FILINFO info;
    ASSERT_EQ(f_stat(&vfs->fatfs, "/boot_out.txt", &info), FR_NO_FILE);
    write_capture("booted\r\n");
    WORD date;
    EXPECT_EQ(get(&date), "booted\r\n");
}

TEST_F(BootOutFile, TheSameBytesLeaveTheFileUntouchedAndAnyDifferenceRewritesIt) {
    const std::string output = "Board ID:x\r\nboot.py output:\r\nhi\r\n";
    const struct {
        std::string stored;
        bool rewritten;
    } cases[] = {
        {output, false},
        {output + "!", true},                         // one byte longer
        {output.substr(0, output.size() - 1), true},  // one byte shorter
        {"X" + output.substr(1), true},               // same length, other bytes
        {"", true},
    };
    for (const auto &c : cases) {
        put(c.stored);
        write_capture(output);
        WORD date;
        EXPECT_EQ(get(&date), output) << "stored '" << c.stored << "'";
        EXPECT_EQ(date != old_date, c.rewritten) << "stored '" << c.stored << "'";
    }
}

}  // namespace
