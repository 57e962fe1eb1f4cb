// The volume lock of the engine: every call holds it around all of its disk accesses, exactly once, and
// with it a thread streaming a file (as the audio playback thread does) and a thread changing the volume
// (writing, renaming, removing and listing files) share one volume without damage.
#include <gtest/gtest.h>
#include <string.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "tests/unit/fatfs/test_disk.h"

namespace {

class VolumeLock : public ::testing::Test {
protected:
    void SetUp() override {
        dir = make_temp_dir();
        ASSERT_TRUE(disk.open(dir + "/vol.img", 8u << 20, true));
        disk.locking = true;
        memset(&fs, 0, sizeof fs);
        disk.attach(fs);
        BYTE work[4096];
        ASSERT_EQ(f_mkfs(&fs, FM_FAT | FM_SFD, 0, work, sizeof work), FR_OK);
        ASSERT_EQ(f_mount(&fs), FR_OK);
    }
    void TearDown() override { remove_tree(dir); }

    static std::vector<uint8_t> pattern(size_t n, unsigned seed) {
        std::vector<uint8_t> v(n);
        for (size_t i = 0; i < n; i++) v[i] = (uint8_t)(i * 7 + seed * 13 + (i >> 9));
        return v;
    }
    FRESULT put(const char *path, const std::vector<uint8_t> &data) {
        FIL f;
        UINT bw = 0;
        FRESULT r = f_open(&fs, &f, path, FA_WRITE | FA_CREATE_ALWAYS);
        if (r == FR_OK) r = f_write(&f, data.data(), (UINT)data.size(), &bw);
        FRESULT c = f_close(&f);
        return r != FR_OK ? r : bw != data.size() ? FR_DENIED : c;
    }

    std::string dir;
    TestDisk disk;
    FATFS fs;
};

TEST_F(VolumeLock, EveryCallHoldsTheLockOnceAroundItsDiskAccess) {
    std::vector<uint8_t> data = pattern(5000, 1);
    ASSERT_EQ(put("/a.bin", data), FR_OK);
    FIL f;
    // Opening for appending seeks and closing syncs: calls inside calls, which must not lock again.
    ASSERT_EQ(f_open(&fs, &f, "/a.bin", FA_WRITE | FA_OPEN_APPEND), FR_OK);
    UINT bw;
    ASSERT_EQ(f_write(&f, data.data(), 100, &bw), FR_OK);
    ASSERT_EQ(f_lseek(&f, 10), FR_OK);
    ASSERT_EQ(f_truncate(&f), FR_OK);
    ASSERT_EQ(f_sync(&f), FR_OK);
    ASSERT_EQ(f_close(&f), FR_OK);
    ASSERT_EQ(f_mkdir(&fs, "/d"), FR_OK);
    ASSERT_EQ(f_rename(&fs, "/a.bin", "/d/b.bin"), FR_OK);
    ASSERT_EQ(f_chdir(&fs, "/d"), FR_OK);
    FILINFO fi;
    ASSERT_EQ(f_stat(&fs, "b.bin", &fi), FR_OK);
    EXPECT_EQ(fi.fsize, 10u);
    FF_DIR d;
    ASSERT_EQ(f_opendir(&fs, &d, "/d"), FR_OK);
    ASSERT_EQ(f_readdir(&d, &fi), FR_OK);
    ASSERT_EQ(f_closedir(&d), FR_OK);
    DWORD free_clusters, vsn;
    ASSERT_EQ(f_getfree(&fs, &free_clusters), FR_OK);
    ASSERT_EQ(f_setlabel(&fs, "LOCKED"), FR_OK);
    char label[34];
    ASSERT_EQ(f_getlabel(&fs, label, &vsn), FR_OK);
    ASSERT_EQ(f_unlink(&fs, "/d/b.bin"), FR_OK);
    // A file object of no volume fails without touching any lock.
    FIL never;
    memset(&never, 0, sizeof never);
    UINT br;
    EXPECT_EQ(f_read(&never, label, 1, &br), FR_INVALID_OBJECT);
    // Remounting reads the volume again, under the lock too.
    ASSERT_EQ(f_umount(&fs), FR_OK);
    ASSERT_EQ(f_mount(&fs), FR_OK);
    ASSERT_EQ(f_stat(&fs, "/d", &fi), FR_OK);
    EXPECT_GT(disk.reads + disk.writes, 0);
    EXPECT_EQ(disk.unlocked_access.load(), 0);
    EXPECT_EQ(disk.deepest, 1);
    EXPECT_EQ(disk.depth, 0);
}

// Without the lock the streamed data or the volume comes apart within a few rounds: the window of the volume
// is shared, and the writer moves it between the reader's sector lookups.
TEST_F(VolumeLock, AStreamingReaderAndAWriterShareTheVolume) {
    const std::vector<uint8_t> song = pattern(64 * 1024 + 300, 2);
    ASSERT_EQ(put("/song.wav", song), FR_OK);
    std::atomic<bool> done{false};
    std::atomic<int> bad_reads{0}, rounds{0};
    std::thread reader([&] {
        std::vector<uint8_t> got(song.size());
        while (!done) {
            FIL f;
            if (f_open(&fs, &f, "/song.wav", FA_READ) != FR_OK) {
                bad_reads++;
                continue;
            }
            // Odd block sizes, as a sample's buffers: reads straddle sectors and go through the window.
            size_t at = 0;
            UINT br = 1;
            while (at < got.size() && br != 0) {
                UINT n = (UINT)std::min<size_t>(1000, got.size() - at);
                if (f_read(&f, got.data() + at, n, &br) != FR_OK) break;
                at += br;
            }
            f_close(&f);
            if (at != song.size() || got != song) bad_reads++;
            rounds++;
        }
    });
    bool writer_ok = true;
    for (unsigned n = 0; n < 1000 && writer_ok; n++) {
        std::vector<uint8_t> data = pattern(700 + n % 900, n);
        std::string name = "/b" + std::to_string(n % 3) + ".bin";
        f_unlink(&fs, name.c_str());  // absent in the first rounds
        writer_ok = put("/a.bin", data) == FR_OK && f_rename(&fs, "/a.bin", name.c_str()) == FR_OK;
        FIL f;
        std::vector<uint8_t> back(data.size() + 1);
        UINT br = 0;
        writer_ok = writer_ok && f_open(&fs, &f, name.c_str(), FA_READ) == FR_OK
                    && f_read(&f, back.data(), (UINT)back.size(), &br) == FR_OK && f_close(&f) == FR_OK
                    && br == data.size() && memcmp(back.data(), data.data(), br) == 0;
        FF_DIR d;
        FILINFO fi;
        writer_ok = writer_ok && f_opendir(&fs, &d, "/") == FR_OK;
        while (writer_ok && f_readdir(&d, &fi) == FR_OK && fi.fname[0]) {
        }
        if (writer_ok) f_closedir(&d);
    }
    while (rounds < 3) std::this_thread::yield();
    done = true;
    reader.join();
    EXPECT_TRUE(writer_ok);
    EXPECT_EQ(bad_reads.load(), 0);
    EXPECT_EQ(disk.unlocked_access.load(), 0);
    // Remounted from the disk, the volume holds the last of each name and the song, with its space whole.
    ASSERT_EQ(f_umount(&fs), FR_OK);
    ASSERT_EQ(f_mount(&fs), FR_OK);
    FILINFO fi;
    for (int k = 0; k < 3; k++) {
        std::string name = "/b" + std::to_string(k) + ".bin";
        ASSERT_EQ(f_stat(&fs, name.c_str(), &fi), FR_OK) << name;
    }
    EXPECT_EQ(f_stat(&fs, "/a.bin", &fi), FR_NO_FILE);
    ASSERT_EQ(f_stat(&fs, "/song.wav", &fi), FR_OK);
    EXPECT_EQ(fi.fsize, song.size());
}

}  // namespace
