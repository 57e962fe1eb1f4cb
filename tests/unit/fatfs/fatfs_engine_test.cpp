// Behaviour of the FAT engine through its calls, on each volume type.
#include <gtest/gtest.h>
#include <string.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "tests/unit/fatfs/test_disk.h"

namespace {

// One row of the parameter table: the image size and format option that SetUp uses, and the
// fs_type that mounting must then report.
struct VolumeKind {
    const char *name;
    uint64_t bytes;
    BYTE opt;
    BYTE type;
};

// Only the 2 MiB fat12 volume is below the 4 MiB mark by which tests pick a smaller file or decide
// to fill the volume.
const VolumeKind kinds[] = {
    {"fat12", 2u << 20, FM_FAT | FM_SFD, FS_FAT12},
    {"fat16", 32u << 20, FM_FAT | FM_SFD, FS_FAT16},
    {"fat32", 64u << 20, FM_FAT32, FS_FAT32},
    {"exfat", 64u << 20, FM_EXFAT, FS_EXFAT},
};

// Gives each test a freshly formatted and mounted volume in its own temporary directory. The
// helpers put, get and list open and close their own objects, so a test can mix them with direct
// engine calls on fs.
class Engine : public ::testing::TestWithParam<VolumeKind> {
protected:
    void SetUp() override {
        dir = make_temp_dir();
        ASSERT_TRUE(disk.open(dir + "/vol.img", GetParam().bytes, true));
        // Clearing has to come before attach, since it would wipe whatever attach stores in fs.
        // Formatting and mounting then go through the attached disk.
        memset(&fs, 0, sizeof fs);
        disk.attach(fs);
        BYTE work[4096];
        ASSERT_EQ(f_mkfs(&fs, GetParam().opt, 0, work, sizeof work), FR_OK);
        ASSERT_EQ(f_mount(&fs), FR_OK);
        // Confirms that the size and option really produced the type under test; otherwise the
        // tests would run on the wrong format.
        ASSERT_EQ(fs.fs_type, GetParam().type);
    }
    void TearDown() override { remove_tree(dir); }

    // Writes data in pieces and returns the first failing result. The default piece of 1000 bytes
    // is no multiple of 512, so writes begin and end inside sectors. Empty data means just open
    // and close, which creates or empties the file. chunk must not be zero, or the loop would not
    // advance.
    FRESULT put(const char *path, const std::vector<uint8_t> &data, UINT chunk = 1000,
        BYTE mode = FA_WRITE | FA_CREATE_ALWAYS) {
        FIL f;
        FRESULT r = f_open(&fs, &f, path, mode);
        if (r != FR_OK) return r;
        for (size_t at = 0; at < data.size(); at += chunk) {
            UINT n = (UINT)std::min<size_t>(chunk, data.size() - at), bw;
            if ((r = f_write(&f, data.data() + at, n, &bw)) != FR_OK) return r;
            // A full volume shows up as FR_OK with a short count, so that case is turned into an
            // error here.
            if (bw != n) return FR_DENIED;
        }
        return f_close(&f);
    }
    // Reads until a call delivers no bytes. A missing file and an empty one both give an empty
    // vector; pass res to tell them apart.
    std::vector<uint8_t> get(const char *path, FRESULT *res = nullptr, UINT chunk = 777) {
        FIL f;
        std::vector<uint8_t> out;
        FRESULT r = f_open(&fs, &f, path, FA_READ);
        if (r == FR_OK) {
            std::vector<uint8_t> buf(chunk);
            UINT br;
            while ((r = f_read(&f, buf.data(), chunk, &br)) == FR_OK && br)
                out.insert(out.end(), buf.begin(), buf.begin() + br);
            f_close(&f);
        }
        if (res) *res = r;
        return out;
    }
    std::vector<std::string> list(const char *path) {
        FF_DIR d;
        FILINFO fi;
        std::vector<std::string> names;
        // The marker cannot be mistaken for a real entry, because the engine refuses names
        // containing '<'.
        if (f_opendir(&fs, &d, path) != FR_OK) return {"<error>"};
        while (f_readdir(&d, &fi) == FR_OK && fi.fname[0]) names.push_back(fi.fname);
        f_closedir(&d);
        return names;
    }
    // Mounts again on the same fs without clearing it, so the disk stays attached. Objects opened
    // earlier become invalid.
    void remount() { ASSERT_EQ(f_mount(&fs), FR_OK); }

    std::string dir;
    TestDisk disk;
    FATFS fs;
};

TEST_P(Engine, FilesOfEverySizeReadBackAfterRemount) {
    // The fat12 volume holds 2 MiB, so it gets 700001 bytes instead of 3 MiB + 7; all its files
    // together then come to 813826 bytes.
    const size_t big = GetParam().bytes > (4u << 20) ? (3u << 20) + 7 : 700001;
    // The small sizes sit on and next to multiples of 512 and 4096, where a file just fills or
    // just overflows a sector or a larger unit.
    const size_t sizes[] = {0, 1, 511, 512, 513, 4095, 4096, 4097, 100000, big};
    for (size_t n : sizes) {
        std::string path = "/f" + std::to_string(n) + ".bin";
        // Passing n as the first argument too gives the files different patterns. The largest file
        // goes out in pieces of 65539 bytes, 128 sectors and 3 bytes, so large writes are
        // unaligned as well.
        ASSERT_EQ(put(path.c_str(), pattern((uint32_t)n, n), n > 100000 ? 65536 + 3 : 1000), FR_OK) << n;
    }
    remount();
    for (size_t n : sizes) {
        std::string path = "/f" + std::to_string(n) + ".bin";
        FILINFO fi;
        ASSERT_EQ(f_stat(&fs, path.c_str(), &fi), FR_OK);
        EXPECT_EQ(fi.fsize, n);
        FRESULT r;
        EXPECT_EQ(get(path.c_str(), &r), pattern((uint32_t)n, n)) << n;
        EXPECT_EQ(r, FR_OK);
    }
}

// put with no data makes no f_write call, so opening and closing alone must get the new entry or
// the zero size onto the disk.
TEST_P(Engine, AFileCreatedOrTruncatedWithoutWritesIsOnTheDiskAfterClose) {
    ASSERT_EQ(put("/empty.txt", {}), FR_OK);
    remount();  // forgets the window; only what reached the disk counts
    FILINFO fi;
    ASSERT_EQ(f_stat(&fs, "/empty.txt", &fi), FR_OK);
    EXPECT_EQ(fi.fsize, 0u);
    ASSERT_EQ(put("/data.bin", pattern(1, 5000)), FR_OK);
    ASSERT_EQ(put("/data.bin", {}), FR_OK);  // truncated by reopening, nothing written
    remount();
    ASSERT_EQ(f_stat(&fs, "/data.bin", &fi), FR_OK);
    EXPECT_EQ(fi.fsize, 0u);
}

TEST_P(Engine, NamesMatchWithoutCaseAndKeepTheirCase) {
    ASSERT_EQ(put("/Hello World.txt", pattern(1, 10)), FR_OK);
    EXPECT_EQ(get("/HELLO WORLD.TXT"), pattern(1, 10));
    FIL f;
    // The name differs only in case, so it counts as existing and FA_CREATE_NEW must refuse it.
    EXPECT_EQ(f_open(&fs, &f, "/hello world.TXT", FA_WRITE | FA_CREATE_NEW), FR_EXIST);
    ASSERT_EQ(put("/abc.txt", pattern(2, 3)), FR_OK);
    ASSERT_EQ(put("/MiXeD.Py", pattern(3, 3)), FR_OK);
    ASSERT_EQ(put("/Grüße €.txt", pattern(4, 3)), FR_OK);
    EXPECT_EQ(get("/GRÜSSE €.txt").size(), 0u);  // no such name (ß has no single upper case)
    EXPECT_EQ(get("/GRÜßE €.TXT"), pattern(4, 3));
    auto names = list("/");
    // Entries are expected in the order of creation, each spelled as it was when created.
    std::vector<std::string> want = {"Hello World.txt", "abc.txt", "MiXeD.Py", "Grüße €.txt"};
    EXPECT_EQ(names, want);
}

TEST_P(Engine, ShortNamesGetDistinctNumericTails) {
    if (GetParam().type == FS_EXFAT) GTEST_SKIP() << "exFAT has no short names";
    // Twelve names with the same beginning would shorten to the same 8.3 name, so the tails have
    // to keep them apart, beyond what one digit offers.
    for (int i = 0; i < 12; i++) {
        std::string p = "/Long file name number " + std::to_string(i) + ".text";
        ASSERT_EQ(put(p.c_str(), pattern(i, 1)), FR_OK);
    }
    FF_DIR d;
    FILINFO fi;
    std::vector<std::string> alt;
    ASSERT_EQ(f_opendir(&fs, &d, "/"), FR_OK);
    while (f_readdir(&d, &fi) == FR_OK && fi.fname[0]) {
        alt.push_back(fi.altname);
        EXPECT_NE(strchr(fi.altname, '~'), nullptr) << fi.altname;
    }
    ASSERT_EQ(alt.size(), 12u);
    // std::unique only finds neighbouring duplicates, hence the sort.
    std::sort(alt.begin(), alt.end());
    EXPECT_EQ(std::unique(alt.begin(), alt.end()), alt.end());
    EXPECT_EQ(get(("/" + alt[0]).c_str()).size(), 1u);  // reachable by the short name too
}

TEST_P(Engine, DirectoriesAndTheCurrentDirectory) {
    ASSERT_EQ(f_mkdir(&fs, "/a"), FR_OK);
    ASSERT_EQ(f_mkdir(&fs, "/a/b b"), FR_OK);
    ASSERT_EQ(f_mkdir(&fs, "/a/b b/c"), FR_OK);
    EXPECT_EQ(f_mkdir(&fs, "/a"), FR_EXIST);
    // A missing parent gives FR_NO_PATH. Directories are not created along the way.
    EXPECT_EQ(f_mkdir(&fs, "/x/y"), FR_NO_PATH);
    ASSERT_EQ(f_chdir(&fs, "/a/b b"), FR_OK);
    ASSERT_EQ(put("rel.txt", pattern(5, 50)), FR_OK);
    char cwd[97];
    ASSERT_EQ(f_getcwd(&fs, cwd, sizeof cwd), FR_OK);
    EXPECT_STREQ(cwd, "/a/b b");
    EXPECT_EQ(get("/a/b b/rel.txt"), pattern(5, 50));
    EXPECT_EQ(get("c/../rel.txt"), pattern(5, 50));
    // From /a/b b the third ".." is already at the root and must stay there, so the path still
    // resolves.
    EXPECT_EQ(get("../../../a/b b/./rel.txt"), pattern(5, 50));
    char tiny[4];
    // "/a/b b" needs 7 bytes with its terminator, more than the 4 on offer.
    EXPECT_EQ(f_getcwd(&fs, tiny, sizeof tiny), FR_NOT_ENOUGH_CORE);
    FF_DIR d;
    // f_opendir reports both a plain file and a missing last name as FR_NO_PATH.
    EXPECT_EQ(f_opendir(&fs, &d, "rel.txt"), FR_NO_PATH);
    EXPECT_EQ(f_opendir(&fs, &d, "nothing"), FR_NO_PATH);
    EXPECT_EQ(f_chdir(&fs, "rel.txt"), FR_NO_PATH);
    EXPECT_EQ(f_unlink(&fs, "/a/b b"), FR_DENIED);  // not empty
    EXPECT_EQ(f_unlink(&fs, "/a/b b/c"), FR_OK);
    // Unlinking separates the cases: a missing last name is FR_NO_FILE, a missing directory before
    // it FR_NO_PATH.
    EXPECT_EQ(f_unlink(&fs, "/a/b b/c"), FR_NO_FILE);
    EXPECT_EQ(f_unlink(&fs, "/nothing/c"), FR_NO_PATH);
    ASSERT_EQ(f_chdir(&fs, "/"), FR_OK);
    EXPECT_EQ(list("/a"), std::vector<std::string>{"b b"});
    EXPECT_EQ(list("/a/b b"), std::vector<std::string>{"rel.txt"});
}

TEST_P(Engine, RenameMovesFilesAndDirectories) {
    ASSERT_EQ(f_mkdir(&fs, "/src"), FR_OK);
    ASSERT_EQ(f_mkdir(&fs, "/src/sub"), FR_OK);
    ASSERT_EQ(f_mkdir(&fs, "/dst"), FR_OK);
    ASSERT_EQ(put("/src/sub/data.bin", pattern(6, 9000)), FR_OK);
    ASSERT_EQ(put("/other.txt", pattern(7, 5)), FR_OK);
    // Renaming never replaces an existing target.
    EXPECT_EQ(f_rename(&fs, "/other.txt", "/src/sub/data.bin"), FR_EXIST);
    // Moving a directory below itself would cut it off from the tree.
    EXPECT_EQ(f_rename(&fs, "/src", "/src/sub/inside"), FR_INVALID_NAME);
    EXPECT_EQ(f_rename(&fs, "/missing", "/x"), FR_NO_FILE);
    ASSERT_EQ(f_rename(&fs, "/src/sub", "/dst/moved sub"), FR_OK);
    EXPECT_EQ(get("/dst/moved sub/data.bin"), pattern(6, 9000));
    // Going up from the moved directory must lead to /dst. If it still led to its old parent /src,
    // "moved sub" would not be found there.
    EXPECT_EQ(get("/dst/moved sub/../moved sub/data.bin"), pattern(6, 9000));
    ASSERT_EQ(f_chdir(&fs, "/dst/moved sub"), FR_OK);
    ASSERT_EQ(f_rename(&fs, "/dst", "/target"), FR_OK);  // the current directory moves along
    char cwd[97];
    ASSERT_EQ(f_getcwd(&fs, cwd, sizeof cwd), FR_OK);
    EXPECT_STREQ(cwd, "/target/moved sub");
    EXPECT_EQ(get("data.bin"), pattern(6, 9000));
    ASSERT_EQ(f_rename(&fs, "/target", "/dst"), FR_OK);
    ASSERT_EQ(f_chdir(&fs, "/"), FR_OK);
    // The new name matches the old entry itself when case is ignored, and that must not count as
    // FR_EXIST.
    ASSERT_EQ(f_rename(&fs, "/other.txt", "/OTHER.txt"), FR_OK);  // a change of case only
    // The comparison includes the order, so it also fixes where renamed entries land in the
    // directory.
    EXPECT_EQ(list("/"), (std::vector<std::string>{"src", "dst", "OTHER.txt"}));
    EXPECT_EQ(list("/src"), std::vector<std::string>{});
    remount();
    EXPECT_EQ(get("/dst/moved sub/data.bin"), pattern(6, 9000));
    EXPECT_EQ(get("/other.txt"), pattern(7, 5));
}

TEST_P(Engine, LabelSerialAndFreeSpace) {
    char label[34];
    DWORD vsn = 0;
    ASSERT_EQ(f_getlabel(&fs, label, &vsn), FR_OK);
    EXPECT_STREQ(label, "");
    EXPECT_EQ(vsn, 0x1234ABCDu);
    ASSERT_EQ(f_setlabel(&fs, "ondrel"), FR_OK);
    ASSERT_EQ(f_getlabel(&fs, label, nullptr), FR_OK);
    // FAT volumes store labels in upper case, exFAT keeps the case given.
    EXPECT_STREQ(label, GetParam().type == FS_EXFAT ? "ondrel" : "ONDREL");
    EXPECT_EQ(f_setlabel(&fs, "bad*label"), FR_INVALID_NAME);
    // 21 characters, while a volume label holds at most 11 on FAT and exFAT alike.
    EXPECT_EQ(f_setlabel(&fs, "much too long a label"), FR_INVALID_NAME);
    DWORD free0, free1, free2;
    ASSERT_EQ(f_getfree(&fs, &free0), FR_OK);
    // n_fatent includes the two reserved FAT entries, so the volume has n_fatent - 2 clusters. A
    // fresh one must have more than nine tenths of them free.
    EXPECT_LE(free0, fs.n_fatent - 2);
    EXPECT_GT(free0, (fs.n_fatent - 2) * 9 / 10);
    ASSERT_EQ(put("/big.bin", pattern(8, 200000)), FR_OK);
    ASSERT_EQ(f_getfree(&fs, &free1), FR_OK);
    DWORD cb = fs.csize * 512u;
    // The size is rounded up to whole clusters: with 4096 byte clusters, 200000 bytes take 49. The
    // equality also requires that the root directory did not grow for the new entry.
    EXPECT_EQ(free0 - free1, (200000 + cb - 1) / cb);
    remount();  // a fresh count from the FAT or bitmap agrees
    ASSERT_EQ(f_getfree(&fs, &free2), FR_OK);
    EXPECT_EQ(free2, free1);
    ASSERT_EQ(f_unlink(&fs, "/big.bin"), FR_OK);
    ASSERT_EQ(f_getfree(&fs, &free2), FR_OK);
    EXPECT_EQ(free2, free0);
    // An empty string removes the label.
    ASSERT_EQ(f_setlabel(&fs, ""), FR_OK);
    ASSERT_EQ(f_getlabel(&fs, label, nullptr), FR_OK);
    EXPECT_STREQ(label, "");
}

// Writes at the end, in the middle and past the end through one object, then checks reading seeks,
// truncation on reopening and timestamps.
TEST_P(Engine, SeekAppendTruncateAndTimes) {
    ASSERT_EQ(put("/s.bin", pattern(9, 3000)), FR_OK);
    FIL f;
    UINT bw;
    ASSERT_EQ(f_open(&fs, &f, "/s.bin", FA_WRITE | FA_OPEN_APPEND), FR_OK);
    EXPECT_EQ(f_tell(&f), 3000u);
    ASSERT_EQ(f_write(&f, "tail", 4, &bw), FR_OK);
    ASSERT_EQ(f_lseek(&f, 100), FR_OK);
    ASSERT_EQ(f_write(&f, "mid", 3, &bw), FR_OK);
    ASSERT_EQ(f_lseek(&f, 50000), FR_OK);  // past the end: the file grows
    ASSERT_EQ(f_write(&f, "end", 3, &bw), FR_OK);
    ASSERT_EQ(f_close(&f), FR_OK);
    auto got = get("/s.bin");
    ASSERT_EQ(got.size(), 50003u);
    auto want = pattern(9, 3000);
    memcpy(want.data() + 100, "mid", 3);
    // Compares the first 3000 bytes with "mid" patched in at 100. Only the three written regions
    // are checked; the gap from 3004 to 49999 has no expected content.
    EXPECT_TRUE(std::equal(want.begin(), want.end(), got.begin()));
    EXPECT_EQ(memcmp(got.data() + 3000, "tail", 4), 0);
    EXPECT_EQ(memcmp(got.data() + 50000, "end", 3), 0);
    // Reading seeks are clamped to the size.
    ASSERT_EQ(f_open(&fs, &f, "/s.bin", FA_READ), FR_OK);
    ASSERT_EQ(f_lseek(&f, 1u << 30), FR_OK);
    EXPECT_EQ(f_tell(&f), 50003u);
    ASSERT_EQ(f_lseek(&f, 2), FR_OK);
    char c[2];
    UINT br;
    ASSERT_EQ(f_read(&f, c, 2, &br), FR_OK);
    EXPECT_EQ(br, 2u);
    // The object was opened with FA_READ only.
    EXPECT_EQ(f_write(&f, c, 1, &bw), FR_DENIED);
    f_close(&f);
    // Create-always empties the file and gives its clusters back.
    DWORD free0, free1;
    ASSERT_EQ(f_getfree(&fs, &free0), FR_OK);
    // The file shrinks from 50003 bytes to 1, so the count of free clusters must rise.
    ASSERT_EQ(put("/s.bin", pattern(10, 1)), FR_OK);
    ASSERT_EQ(f_getfree(&fs, &free1), FR_OK);
    EXPECT_GT(free1, free0);
    EXPECT_EQ(get("/s.bin"), pattern(10, 1));
    // Timestamps come from get_fattime; f_utime sets them.
    FILINFO fi;
    ASSERT_EQ(f_stat(&fs, "/s.bin", &fi), FR_OK);
    EXPECT_EQ(((DWORD)fi.fdate << 16) | fi.ftime, 0x49218571u);
    // FAT dates pack years since 1980, month and day: 44, 2 and 29 make 29 February 2024, a leap
    // day.
    fi.fdate = (WORD)((2024 - 1980) << 9 | 2 << 5 | 29);
    // Seconds are stored in steps of two, so 29 stands for 58 and the time is 23:59:58.
    fi.ftime = (WORD)(23 << 11 | 59 << 5 | 29);
    ASSERT_EQ(f_utime(&fs, "/s.bin", &fi), FR_OK);
    FILINFO fj;
    ASSERT_EQ(f_stat(&fs, "/s.bin", &fj), FR_OK);
    EXPECT_EQ(fj.fdate, fi.fdate);
    EXPECT_EQ(fj.ftime, fi.ftime);
}

TEST_P(Engine, FastSeekMapReadsLikeTheChain) {
    ASSERT_EQ(put("/frag1", pattern(11, 5000)), FR_OK);
    // Takes the clusters after /frag1, so that the later append has to continue elsewhere.
    ASSERT_EQ(put("/gap", pattern(12, 5000)), FR_OK);
    FIL f;
    UINT bw;
    ASSERT_EQ(f_open(&fs, &f, "/frag1", FA_WRITE | FA_OPEN_APPEND), FR_OK);  // a second run of clusters
    auto more = pattern(13, 70000);
    ASSERT_EQ(f_write(&f, more.data(), (UINT)more.size(), &bw), FR_OK);
    ASSERT_EQ(f_close(&f), FR_OK);
    ASSERT_EQ(f_open(&fs, &f, "/frag1", FA_READ), FR_OK);
    // The first element gives the table's length in DWORDs. Two are too few, and the failing call
    // writes the needed length back there, from which the real table is sized.
    DWORD small[2] = {2, 0};
    f.cltbl = small;
    EXPECT_EQ(f_lseek(&f, CREATE_LINKMAP), FR_NOT_ENOUGH_CORE);
    std::vector<DWORD> tbl(small[0] + 1);
    tbl[0] = (DWORD)tbl.size();
    // The table belongs to the caller and must outlive its use by f, which consults it on seeks
    // and reads.
    f.cltbl = tbl.data();
    ASSERT_EQ(f_lseek(&f, CREATE_LINKMAP), FR_OK);
    ASSERT_EQ(f_lseek(&f, 60001), FR_OK);
    std::vector<uint8_t> buf(1000);
    UINT br;
    ASSERT_EQ(f_read(&f, buf.data(), 1000, &br), FR_OK);
    ASSERT_EQ(br, 1000u);
    // The first 5000 bytes came from the earlier pattern, so file offset 60001 is offset 55001 in
    // more.
    EXPECT_TRUE(std::equal(buf.begin(), buf.end(), more.begin() + (60001 - 5000)));
    f_close(&f);
}

TEST_P(Engine, BadNamesAndProtection) {
    FIL f;
    // Covers forbidden characters, bytes that are not valid UTF-8, a name of dots only and a path
    // with no name at all.
    for (const char *bad : {"/a*b", "/what?", "/x<y", "/\xff\xfe", "/...", "/"}) {
        EXPECT_EQ(f_open(&fs, &f, bad, FA_WRITE | FA_CREATE_ALWAYS), FR_INVALID_NAME) << bad;
    }
    // 255 characters is the longest name accepted, and one more is refused.
    std::string longest(255, 'n'), too_long(256, 'n');
    EXPECT_EQ(put(("/" + longest).c_str(), pattern(1, 1)), FR_OK);
    EXPECT_EQ(f_open(&fs, &f, ("/" + too_long).c_str(), FA_WRITE | FA_CREATE_ALWAYS), FR_INVALID_NAME);
    EXPECT_EQ(list("/"), std::vector<std::string>{longest});
    ASSERT_EQ(f_mkdir(&fs, "/d"), FR_OK);
    // Opening a directory as a file fails differently by mode: FR_NO_FILE for reading, FR_DENIED
    // for writing.
    EXPECT_EQ(f_open(&fs, &f, "/d", FA_READ), FR_NO_FILE);
    EXPECT_EQ(f_open(&fs, &f, "/d", FA_WRITE | FA_OPEN_ALWAYS), FR_DENIED);
    // Set while the volume is mounted: calls that would change it must fail, while reading goes on
    // working.
    disk.write_protected = true;
    EXPECT_EQ(f_open(&fs, &f, "/new", FA_WRITE | FA_CREATE_ALWAYS), FR_WRITE_PROTECTED);
    EXPECT_EQ(f_mkdir(&fs, "/e"), FR_WRITE_PROTECTED);
    EXPECT_EQ(f_setlabel(&fs, "X"), FR_WRITE_PROTECTED);
    EXPECT_EQ(get(("/" + longest).c_str()), pattern(1, 1));
    disk.write_protected = false;
    // Objects of an earlier mount are refused.
    ASSERT_EQ(f_open(&fs, &f, ("/" + longest).c_str(), FA_READ), FR_OK);
    remount();
    char c;
    UINT br;
    // f was opened before the remount and deliberately not closed, so the engine has to recognise
    // it as stale.
    EXPECT_EQ(f_read(&f, &c, 1, &br), FR_INVALID_OBJECT);
}

TEST_P(Engine, AFullVolumeGivesShortWrites) {
    if (GetParam().bytes > (4u << 20)) GTEST_SKIP() << "filled on the small volume only";
    FIL f;
    ASSERT_EQ(f_open(&fs, &f, "/fill", FA_WRITE | FA_CREATE_ALWAYS), FR_OK);
    auto chunk = pattern(14, 65536);
    // Starts nonzero to enter the loop. A partly accepted write keeps it going; only a write that
    // takes nothing ends it, still with FR_OK.
    UINT bw = 1;
    size_t total = 0;
    while (bw) {
        ASSERT_EQ(f_write(&f, chunk.data(), (UINT)chunk.size(), &bw), FR_OK);
        total += bw;
    }
    ASSERT_EQ(f_close(&f), FR_OK);
    DWORD nfree;
    ASSERT_EQ(f_getfree(&fs, &nfree), FR_OK);
    EXPECT_EQ(nfree, 0u);
    // A new directory needs a cluster of its own, and none is free until /fill is removed.
    EXPECT_EQ(f_mkdir(&fs, "/more"), FR_DENIED);
    FILINFO fi;
    ASSERT_EQ(f_stat(&fs, "/fill", &fi), FR_OK);
    EXPECT_EQ(fi.fsize, total);
    ASSERT_EQ(f_unlink(&fs, "/fill"), FR_OK);
    EXPECT_EQ(f_mkdir(&fs, "/more"), FR_OK);
}

// The kind's name becomes the suffix of each test name, so it may contain only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(
    Types, Engine, ::testing::ValuesIn(kinds), [](const auto &info) { return std::string(info.param.name); });

TEST(EngineExfat, FilesLargerThan4GiB) {
    std::string dir = make_temp_dir();
    TestDisk disk;
    ASSERT_TRUE(disk.open(dir + "/big.img", 6ull << 30, true));
    FATFS fs;
    memset(&fs, 0, sizeof fs);
    disk.attach(fs);
    BYTE work[512];
    ASSERT_EQ(f_mkfs(&fs, FM_EXFAT, 0, work, sizeof work), FR_OK);
    FIL f;
    UINT bw, br;
    ASSERT_EQ(f_open(&fs, &f, "/huge.bin", FA_WRITE | FA_CREATE_ALWAYS), FR_OK);
    // Beyond the 32-bit range: cut to 32 bits, this offset would be 1 GiB + 12345, and both the
    // size and the read below would show it.
    const FSIZE_t at = (5ull << 30) + 12345;
    ASSERT_EQ(f_lseek(&f, at), FR_OK);
    ASSERT_EQ(f_write(&f, "beyond 4 GiB", 12, &bw), FR_OK);
    ASSERT_EQ(f_close(&f), FR_OK);
    ASSERT_EQ(f_mount(&fs), FR_OK);
    FILINFO fi;
    ASSERT_EQ(f_stat(&fs, "/huge.bin", &fi), FR_OK);
    EXPECT_EQ(fi.fsize, at + 12);
    ASSERT_EQ(f_open(&fs, &f, "/huge.bin", FA_READ), FR_OK);
    ASSERT_EQ(f_lseek(&f, at), FR_OK);
    // Zeroed, so the 12 bytes read are followed by a terminator for the string comparison. Asking
    // for 16 also checks that reading stops at the end of the file.
    char buf[16] = {};
    ASSERT_EQ(f_read(&f, buf, sizeof buf, &br), FR_OK);
    EXPECT_EQ(br, 12u);
    EXPECT_STREQ(buf, "beyond 4 GiB");
    f_close(&f);
    remove_tree(dir);
}

// Each case gives a size and option with the type and sectors per cluster expected from f_mkfs
// when it chooses the cluster size itself (zero passed).
TEST(EngineFormat, TypeAndClusterSizeFollowTheVolumeSize) {
    struct Case {
        uint64_t bytes;
        BYTE opt;
        BYTE type;
        WORD csize;
    };
    // Cluster sizes must keep the count within the type's range. FAT16 on 600 MiB needs 32
    // sectors: that makes about 38400 clusters, where 16 would make 76800, above the FAT16 limit.
    // FAT32 on 40 MiB needs 1 sector, about 80000 clusters, since 2 would leave too few.
    const Case cases[] = {
        {1440u << 10, FM_ANY, FS_FAT12, 1},
        {8u << 20, FM_ANY, FS_FAT16, 1},
        {100u << 20, FM_ANY, FS_FAT16, 4},
        {600u << 20, FM_ANY, FS_FAT32, 8},
        {600u << 20, FM_FAT, FS_FAT16, 32},
        {40u << 20, FM_FAT32, FS_FAT32, 1},
        {40u << 20, FM_EXFAT, FS_EXFAT, 8},
    };
    std::string dir = make_temp_dir();
    for (const Case &c : cases) {
        TestDisk disk;
        ASSERT_TRUE(disk.open(dir + "/v.img", c.bytes, true));
        FATFS fs;
        memset(&fs, 0, sizeof fs);
        disk.attach(fs);
        BYTE work[1024];
        ASSERT_EQ(f_mkfs(&fs, c.opt, 0, work, sizeof work), FR_OK) << c.bytes;
        ASSERT_EQ(f_mount(&fs), FR_OK);
        EXPECT_EQ(fs.fs_type, c.type) << c.bytes;
        EXPECT_EQ(fs.csize, c.csize) << c.bytes;
    }
    TestDisk disk;
    // 64 KiB is only 128 sectors, far from enough clusters for FAT32. Formatting must give up, and
    // mounting must then find no file system.
    ASSERT_TRUE(disk.open(dir + "/v.img", 64u << 10, true));
    FATFS fs;
    memset(&fs, 0, sizeof fs);
    disk.attach(fs);
    BYTE work[512];
    EXPECT_EQ(f_mkfs(&fs, FM_FAT32, 0, work, sizeof work), FR_MKFS_ABORTED);
    EXPECT_EQ(f_mount(&fs), FR_NO_FILESYSTEM);
    remove_tree(dir);
}

}  // namespace

namespace {

// exFAT files may be stored without a FAT chain (contiguous clusters, flag in the stream entry), as
// other systems write them: such a file reads back, and grows into a chained file.
TEST(EngineExfat, FilesWithoutAFatChainReadAndGrow) {
    std::string dir = make_temp_dir(), img = dir + "/x.img";
    TestDisk disk;
    ASSERT_TRUE(disk.open(img, 64u << 20, true));
    FATFS fs;
    memset(&fs, 0, sizeof fs);
    disk.attach(fs);
    BYTE work[512];
    ASSERT_EQ(f_mkfs(&fs, FM_EXFAT, 0, work, sizeof work), FR_OK);
    ASSERT_EQ(f_mount(&fs), FR_OK);
    auto first = pattern(21, 100000), more = pattern(22, 50000);
    FIL f;
    UINT bw, br;
    // The order matters: /after.bin occupies the clusters behind /contig.bin, which blocks it from
    // growing in place later.
    for (const char *name : {"/contig.bin", "/after.bin"}) {
        ASSERT_EQ(f_open(&fs, &f, name, FA_WRITE | FA_CREATE_ALWAYS), FR_OK);
        ASSERT_EQ(f_write(&f, first.data(), (UINT)first.size(), &bw), FR_OK);
        ASSERT_EQ(f_close(&f), FR_OK);
    }
    ASSERT_EQ(f_open(&fs, &f, "/contig.bin", FA_READ), FR_OK);
    // Copied before closing, because the start cluster and the location of the directory entry are
    // needed for the edits below.
    FFOBJID o = f.obj;
    f_close(&f);
    // Rewrite its entry set as another system would: no FAT chain, FAT entries left zero.
    DWORD ncl = (DWORD)((first.size() + fs.csize * 512 - 1) / (fs.csize * 512));
    // exFAT FAT entries are 4 bytes each. With 4096 byte clusters the file covers 25 of them, and
    // all are zeroed directly in the image.
    for (DWORD c = o.sclust; c < o.sclust + ncl; c++) {
        const uint8_t zero[4] = {};
        ASSERT_EQ(pwrite(disk.fd, zero, 4, (off_t)fs.fatbase * 512 + c * 4), 4);
    }
    // Cluster numbering starts at 2, so cluster 2 is the first one at database. c_index is the
    // byte offset within the directory.
    off_t set = (off_t)(fs.database + (o.c_scl - 2) * fs.csize) * 512 + o.c_index;
    // An entry set has at most 19 entries of 32 bytes: the file entry, the stream entry and up to
    // 17 for the name.
    uint8_t ent[19 * 32];
    ASSERT_EQ(pread(disk.fd, ent, sizeof ent, set), (ssize_t)sizeof ent);
    ASSERT_EQ(ent[0], 0x85);
    // Byte 1 of the stream entry holds its flags, and bit 1 marks the file as contiguous with no
    // FAT chain.
    ent[32 + 1] |= 2;
    uint16_t sum = 0;
    // The exFAT set checksum rotates right by one bit and adds each byte, skipping bytes 2 and 3
    // where it is stored itself. ent[1] counts the entries after the first. Without the new sum
    // the changed set would not match its checksum.
    for (int i = 0; i < (ent[1] + 1) * 32; i++) {
        if (i == 2 || i == 3) continue;
        sum = (uint16_t)(((sum & 1) ? 0x8000 : 0) + (sum >> 1) + ent[i]);
    }
    ent[2] = (uint8_t)sum;
    ent[3] = (uint8_t)(sum >> 8);
    ASSERT_EQ(pwrite(disk.fd, ent, sizeof ent, set), (ssize_t)sizeof ent);
    // The image was changed behind the engine, so it is mounted again before the file is read.
    ASSERT_EQ(f_mount(&fs), FR_OK);
    std::vector<uint8_t> got(first.size() + more.size());
    ASSERT_EQ(f_open(&fs, &f, "/contig.bin", FA_READ), FR_OK);
    ASSERT_EQ(f_read(&f, got.data(), (UINT)got.size(), &br), FR_OK);
    f_close(&f);
    // The read asked for 150000 bytes, but the file still ends at 100000.
    ASSERT_EQ(br, first.size());
    EXPECT_TRUE(std::equal(first.begin(), first.end(), got.begin()));
    std::string out;
    // An outside check of the hand-made layout, run only where the tool is installed; -n keeps it
    // from changing the image.
    if (have_tool("fsck.exfat")) {
        EXPECT_EQ(run("fsck.exfat -n '" + img + "'", &out), 0) << out;
    }
    // Growing it: the next clusters belong to another file, so it needs a FAT chain now.
    ASSERT_EQ(f_open(&fs, &f, "/contig.bin", FA_WRITE | FA_OPEN_APPEND), FR_OK);
    ASSERT_EQ(f_write(&f, more.data(), (UINT)more.size(), &bw), FR_OK);
    ASSERT_EQ(f_close(&f), FR_OK);
    ASSERT_EQ(f_umount(&fs), FR_OK);
    ASSERT_EQ(f_mount(&fs), FR_OK);
    ASSERT_EQ(f_open(&fs, &f, "/contig.bin", FA_READ), FR_OK);
    ASSERT_EQ(f_read(&f, got.data(), (UINT)got.size(), &br), FR_OK);
    f_close(&f);
    // Both parts must come back in one read, across the point where the old contiguous run
    // continues into the newly allocated clusters.
    ASSERT_EQ(br, got.size());
    EXPECT_TRUE(std::equal(first.begin(), first.end(), got.begin()));
    EXPECT_TRUE(std::equal(more.begin(), more.end(), got.begin() + first.size()));
    if (have_tool("fsck.exfat")) {
        EXPECT_EQ(run("fsck.exfat -n '" + img + "'", &out), 0) << out;
    }
    disk.close();
    remove_tree(dir);
}

}  // namespace
