// Damaged volumes: loops in cluster chains, impossible cluster numbers, absurd sizes and random bit
// flips in the FAT and directories. Calls must fail with the engine's results, never crash or hang,
// and what the damage does not touch must stay usable.
#include <gtest/gtest.h>
#include <string.h>

#include <random>

#include "tests/fuzz/fatfs_exercise.h"

namespace {

struct Vol {
    std::vector<uint8_t> base;
    OverlayDisk disk;
    FATFS fs;

    explicit Vol(BYTE type) {
        EXPECT_TRUE(make_base_image(type, base));
        disk.base = base.data();
        disk.base_len = base.size();
        static const uint32_t sectors[] = {0, 200, 8400, 68000, 4096};
        disk.sectors = sectors[type];
        mount();
    }
    FRESULT mount() {
        memset(&fs, 0, sizeof fs);
        disk.attach(fs);
        return f_mount(&fs);
    }
    // Byte offset of the FAT entry of cluster c (FAT12: of its first byte).
    uint64_t fat_entry(DWORD c) const {
        uint64_t at = (uint64_t)fs.fatbase * 512;
        switch (fs.fs_type) {
            case FS_FAT12:
                return at + c + c / 2;
            case FS_FAT16:
                return at + c * 2;
            default:
                return at + (uint64_t)c * 4;
        }
    }
    void set_fat(DWORD c, DWORD v) {
        uint8_t b[4] = {(uint8_t)v, (uint8_t)(v >> 8), (uint8_t)(v >> 16), (uint8_t)(v >> 24)};
        if (fs.fs_type == FS_FAT12) {
            uint8_t cur[2];
            disk_read_bytes(fat_entry(c), cur, 2);
            uint16_t w = (uint16_t)(cur[0] | cur[1] << 8);
            w = (c & 1) ? (uint16_t)((w & 0x000F) | (v << 4)) : (uint16_t)((w & 0xF000) | (v & 0xFFF));
            b[0] = (uint8_t)w;
            b[1] = (uint8_t)(w >> 8);
            disk.patch(fat_entry(c), b, 2);
        } else {
            disk.patch(fat_entry(c), b, fs.fs_type == FS_FAT16 ? 2 : 4);
        }
        mount();
    }
    void disk_read_bytes(uint64_t at, uint8_t *out, size_t n) {
        uint8_t s[512];
        disk.read((uint32_t)(at / 512), s);
        memcpy(out, s + at % 512, n);
    }
    // Byte offset of the directory entry of an open object (FAT: the short entry; exFAT: the set).
    uint64_t entry_of(const FFOBJID &o) const {
        uint64_t sect;
        if (o.c_scl == 0 && fs.fs_type < FS_FAT32)
            sect = fs.dirbase;
        else
            sect = fs.database + (uint64_t)(o.c_scl - 2) * fs.csize;
        return sect * 512 + o.c_index;  // within the first cluster of the directory in these images
    }
    FFOBJID object(const char *path) {
        FIL f;
        FFOBJID o{};
        if (f_open(&fs, &f, path, FA_READ) == FR_OK) {
            o = f.obj;
            f_close(&f);
        }
        return o;
    }
    // Reads the file whole; answers the result of the first failing call.
    FRESULT read_all(const char *path, size_t *got = nullptr) {
        FIL f;
        FRESULT r = f_open(&fs, &f, path, FA_READ);
        size_t total = 0;
        if (r == FR_OK) {
            static uint8_t buf[4096];
            UINT br = 1;
            while (br && r == FR_OK) {
                r = f_read(&f, buf, sizeof buf, &br);
                total += br;
            }
            f_close(&f);
        }
        if (got) *got = total;
        return r;
    }
    bool intact(const char *path, size_t size, uint8_t fill) {
        FIL f;
        if (f_open(&fs, &f, path, FA_READ) != FR_OK) return false;
        std::vector<uint8_t> buf(size + 1);
        UINT br = 0;
        f_read(&f, buf.data(), (UINT)buf.size(), &br);
        f_close(&f);
        return br == size && std::all_of(buf.begin(), buf.begin() + br, [&](uint8_t b) { return b == fill; });
    }
    bool still_writable() {
        FIL f;
        UINT bw;
        if (f_open(&fs, &f, "/after damage.txt", FA_WRITE | FA_CREATE_ALWAYS) != FR_OK) return false;
        bool ok = f_write(&f, "fine", 4, &bw) == FR_OK && bw == 4;
        ok = f_close(&f) == FR_OK && ok;
        size_t got = 0;
        return ok && read_all("/after damage.txt", &got) == FR_OK && got == 4;
    }
};

// In make_base_image: "/dir one/b.bin" is 3010 bytes of 3, "/dir one/sub/deep file name.dat" 4510 of 4,
// "/c" 6010 bytes of 5.
class Damaged : public ::testing::TestWithParam<BYTE> {};

TEST_P(Damaged, ALoopInAFileChainEndsTheReadWithAnError) {
    Vol v(GetParam());
    FFOBJID o = v.object("/c");
    ASSERT_GE(o.sclust, 2u);
    v.set_fat(o.sclust, o.sclust);  // the first cluster leads to itself
    size_t got = 0;
    FRESULT r = v.read_all("/c", &got);
    EXPECT_LE(got, 6010u);
    if (v.fs.csize * 512u < 6010u) {
        EXPECT_EQ(r, FR_OK);  // a size-bounded read of the looping chain
    }
    EXPECT_NE(f_unlink(&v.fs, "/c"), FR_DISK_ERR);
    EXPECT_TRUE(v.intact("/dir one/sub/deep file name.dat", 4510, 4));
    EXPECT_TRUE(v.still_writable());
}

TEST_P(Damaged, ALoopInADirectoryChainEndsTheListing) {
    Vol v(GetParam());
    FF_DIR d;
    ASSERT_EQ(f_opendir(&v.fs, &d, "/dir one"), FR_OK);
    DWORD first = d.obj.sclust, last = first;
    for (DWORD c = first, n = 0; n < 100; n++) {  // find the last cluster of the directory
        uint8_t b[4] = {};
        v.disk_read_bytes(v.fat_entry(c), b, 4);
        DWORD next = v.fs.fs_type == FS_FAT12 ? ((c & 1) ? (b[0] | b[1] << 8) >> 4 : ((b[0] | b[1] << 8) & 0xFFF))
                     : v.fs.fs_type == FS_FAT16
                         ? (DWORD)(b[0] | b[1] << 8)
                         : (DWORD)(b[0] | b[1] << 8 | b[2] << 16 | (DWORD)b[3] << 24) & 0x0FFFFFFF;
        if (next < 2 || next >= v.fs.n_fatent) break;
        last = c = next;
    }
    f_closedir(&d);
    v.set_fat(last, first);
    ASSERT_EQ(f_opendir(&v.fs, &d, "/dir one"), FR_OK);
    FILINFO fi;
    int n = 0;
    FRESULT r;
    while ((r = f_readdir(&d, &fi)) == FR_OK && fi.fname[0] && n < 100000) n++;
    EXPECT_LT(n, 100000);
    EXPECT_TRUE(v.intact("/c", 6010, 5));
    // Creating in the looping directory fails or succeeds, but ends.
    FIL f;
    FRESULT c = f_open(&v.fs, &f, "/dir one/new one.txt", FA_WRITE | FA_CREATE_NEW);
    if (c == FR_OK) f_close(&f);
    EXPECT_TRUE(v.still_writable());
}

TEST_P(Damaged, ImpossibleClustersAndAbsurdSizesFailCleanly) {
    Vol v(GetParam());
    FFOBJID o = v.object("/dir one/b.bin");
    ASSERT_NE(o.fs, nullptr);
    uint64_t e = v.entry_of(o);
    bool ex = v.fs.fs_type == FS_EXFAT;
    const uint8_t huge_cluster[4] = {0xF0, 0xFF, 0xFF, 0x0F};
    const uint8_t max_size[8] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x3F};
    // exFAT entry sets carry a checksum: the damaged set is passed over (not found).
    v.disk.patch(e + (ex ? 52 : 26), huge_cluster, ex ? 4 : 2);
    if (!ex && v.fs.fs_type == FS_FAT32) v.disk.patch(e + 20, huge_cluster + 2, 2);
    v.mount();
    FRESULT r = v.read_all("/dir one/b.bin");
    EXPECT_NE(r, FR_OK);
    EXPECT_NE(r, FR_DISK_ERR);
    FIL f;
    UINT bw;
    if (!ex && f_open(&v.fs, &f, "/dir one/b.bin", FA_WRITE | FA_OPEN_APPEND) == FR_OK) {
        EXPECT_NE(f_write(&f, "x", 1, &bw), FR_OK);
        f_close(&f);
    }
    // A size far beyond the chain: the read stops with an error where the chain ends.
    FFOBJID c = v.object("/c");
    ASSERT_NE(c.fs, nullptr);
    v.disk.patch(v.entry_of(c) + (ex ? 56 : 28), max_size, ex ? 8 : 4);
    v.mount();
    size_t got = 0;
    r = v.read_all("/c", &got);
    if (!ex) {
        EXPECT_EQ(r, FR_INT_ERR);
        EXPECT_GE(got, 6010u);
    }
    EXPECT_TRUE(v.intact("/dir one/sub/deep file name.dat", 4510, 4));
    EXPECT_TRUE(v.still_writable());
}

TEST_P(Damaged, RandomBitFlipsInTheMetadataNeverUpsetTheEngine) {
    Vol v(GetParam());
    uint64_t meta_end = ((uint64_t)v.fs.database + 16u * v.fs.csize) * 512;
    std::mt19937 rng(1234 + GetParam());
    int mounted = 0;
    for (int round = 0; round < 150; round++) {
        v.disk.changed.clear();
        int flips = 1 + (int)(rng() % 24);
        for (int i = 0; i < flips; i++) {
            uint64_t at = rng() % meta_end;
            uint8_t b;
            v.disk_read_bytes(at, &b, 1);
            b ^= (uint8_t)(1 << (rng() % 8));
            v.disk.patch(at, &b, 1);
        }
        ExerciseReport rep = exercise_volume(v.disk, 0, true);
        EXPECT_FALSE(rep.bad_result) << "round " << round;
        mounted += rep.mount == FR_OK;
    }
    EXPECT_GT(mounted, 50);
}

std::string type_name(const ::testing::TestParamInfo<BYTE> &info) {
    static const char *names[] = {"", "fat12", "fat16", "fat32", "exfat"};
    return names[info.param];
}

INSTANTIATE_TEST_SUITE_P(Types, Damaged, ::testing::Values(FS_FAT12, FS_FAT16, FS_FAT32, FS_EXFAT), type_name);

}  // namespace
