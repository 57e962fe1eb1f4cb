// Interoperability with independent FAT implementations: volumes the engine formats and fills are
// checked clean by fsck and read back identically by mtools (FAT) or the exFAT FUSE driver; volumes
// made and filled by mkfs/mtools/FUSE read back identically through the engine.
#include <gtest/gtest.h>
#include <string.h>

#include <algorithm>

#include "tests/unit/fatfs/test_disk.h"
#include "tests/unit/fatfs/tree.h"

namespace {

// Both tests run once per row of the table and pass a single image file between the engine and the
// host's tools, always closing or unmounting it on one side before the other side opens it. The
// tree built during setup is the expected content: it is written by one side, read back by the
// other into a second tree, and the two are compared. When a test renames or removes something on
// the volume, it must make the same change in that tree. Missing tools or a failed exFAT mount
// skip the test instead of failing it.
struct Kind {
    const char *name;
    uint64_t bytes;
    BYTE opt;
    DWORD au;
    BYTE type;
    const char *mkfs;  // the independent formatter
    size_t big;        // largest file
};

// Size and cluster size together settle the FAT type. 12 MiB in 4096-byte clusters gives at most
// 3072, under the FAT12 limit of 4085, and -s 8 asks mkfs for the same 8 * 512 bytes. 80 MiB in
// one-sector clusters gives about 160000, well above the 65525 that FAT32 needs.
const Kind kinds[] = {
    {"fat12", 12u << 20, FM_FAT, 4096, FS_FAT12, "mkfs.fat -F 12 -s 8", 5u << 20},
    {"fat16", 48u << 20, FM_FAT, 0, FS_FAT16, "mkfs.fat -F 16", 6u << 20},
    {"fat32", 80u << 20, FM_FAT32, 0, FS_FAT32, "mkfs.fat -F 32 -s 1", 6u << 20},
    {"exfat", 80u << 20, FM_EXFAT, 0, FS_EXFAT, "mkfs.exfat", 6u << 20},
};

// Quotes a path for the shell; the path must not contain a single quote itself.
std::string q(const std::string &s) { return "'" + s + "'"; }

class Interop : public ::testing::TestWithParam<Kind> {
protected:
    // A skip returns before dir is set, yet TearDown still runs; remove_tree ignores so short a
    // string, so nothing is deleted.
    void SetUp() override {
        const Kind &k = GetParam();
        bool exfat = k.type == FS_EXFAT;
        for (const char *tool : exfat ? std::vector<const char *>{"fsck.exfat", "mkfs.exfat"}
                                      : std::vector<const char *>{"fsck.fat", "mkfs.fat", "mcopy", "mmd"}) {
            if (!have_tool(tool)) GTEST_SKIP() << tool << " is not installed (tools/setup.sh installs it)";
        }
        dir = make_temp_dir();
        img = dir + "/vol.img";
        // The tools inherit this variable, which makes mtools skip most of its sanity checks on
        // the volume's geometry.
        setenv("MTOOLS_SKIP_CHECK", "1", 1);
        tree = make_tree(k.big, 300);
    }
    void TearDown() override {
        // A failed assertion can leave a test with the volume still mounted, and rm -rf would then
        // descend into it.
        if (!mnt.empty()) unmount();
        remove_tree(dir);
    }
    // exFAT is read and written on the host through the FUSE driver on a loop device (needs root).
    bool mount_exfat(bool ro) {
        if (!have_tool("mount.exfat-fuse") || !have_tool("losetup")) return false;
        std::string out;
        if (run("losetup -f --show " + q(img), &out) != 0) return false;
        // losetup prints the device it picked and a newline, so "/dev/loop0\n" becomes
        // "/dev/loop0".
        loopdev = out.substr(0, out.find('\n'));
        mnt = dir + "/mnt";
        run("mkdir -p " + q(mnt));
        if (run("mount.exfat-fuse " + std::string(ro ? "-o ro " : "") + loopdev + " " + q(mnt), &out) != 0) {
            // The loop device is already attached here, so it has to be released even though the
            // mount failed.
            unmount();
            return false;
        }
        return true;
    }
    // The file system goes first, since a loop device in use cannot be detached at once. Clearing
    // both names makes a second call, such as the one from TearDown, do nothing.
    void unmount() {
        if (!mnt.empty()) run("umount " + q(mnt) + " || fusermount -u " + q(mnt));
        if (!loopdev.empty()) run("losetup -d " + loopdev);
        mnt.clear();
        loopdev.clear();
    }
    // With -n the checker only reports and leaves the image unchanged. The output is searched as
    // well as the exit code, so a complaint fails the test even if the tool returns 0; "rphan"
    // matches both "Orphan" and "orphan".
    void fsck_clean() {
        std::string out;
        bool exfat = GetParam().type == FS_EXFAT;
        int rc = run(std::string(exfat ? "fsck.exfat -n " : "fsck.fat -n ") + q(img), &out);
        EXPECT_EQ(rc, 0) << out;
        EXPECT_EQ(out.find("rphan"), std::string::npos) << out;
        EXPECT_EQ(out.find("differ"), std::string::npos) << out;
    }

    std::string dir, img, mnt, loopdev;
    Tree tree;
};

TEST_P(Interop, EngineVolumesReadBackThroughIndependentTools) {
    const Kind &k = GetParam();
    TestDisk disk;
    ASSERT_TRUE(disk.open(img, k.bytes, true));
    FATFS fs;
    // Clearing must come before attach, which stores the disk's operations and pointer in this
    // same structure.
    memset(&fs, 0, sizeof fs);
    disk.attach(fs);
    BYTE work[4096];
    ASSERT_EQ(f_mkfs(&fs, k.opt, k.au, work, sizeof work), FR_OK);
    ASSERT_EQ(f_mount(&fs), FR_OK);
    ASSERT_EQ(fs.fs_type, k.type);
    ASSERT_EQ(f_setlabel(&fs, "ONDREL"), FR_OK);
    std::string why;
    ASSERT_TRUE(write_tree(&fs, tree, &why)) << why;
    // Some churn: a rename across directories and a removal leave no trace for the checkers.
    ASSERT_EQ(f_rename(&fs, "/code.py", "/lib/code.py"), FR_OK);
    ASSERT_EQ(f_rename(&fs, "/lib/code.py", "/code.py"), FR_OK);
    ASSERT_EQ(f_unlink(&fs, "/many/x2"), FR_OK);
    tree.files.erase("/many/x2");
    // A directory moved to another parent: its ".." entry follows (fsck checks it).
    ASSERT_EQ(f_rename(&fs, "/UPPER DIR", "/Nested/Moved Dir"), FR_OK);
    std::replace(tree.dirs.begin(), tree.dirs.end(), std::string("/UPPER DIR"), std::string("/Nested/Moved Dir"));
    // Taking the node out of the map lets its key change without copying the file's content. The
    // entry must exist, because an empty node has no key to assign.
    auto node = tree.files.extract("/UPPER DIR/UPPER FILE NAME.TXT");
    node.key() = "/Nested/Moved Dir/UPPER FILE NAME.TXT";
    tree.files.insert(std::move(node));
    ASSERT_EQ(f_umount(&fs), FR_OK);
    disk.close();
    fsck_clean();

    std::string out = dir + "/out";
    std::string listing;
    if (k.type == FS_EXFAT) {
        if (!mount_exfat(true)) GTEST_SKIP() << "checked by fsck.exfat only: no FUSE/loop device to read exFAT files";
        // The target must not exist yet: cp then makes it a copy of the mount point, where an
        // existing folder would receive a "mnt" subfolder and every path would differ.
        run("cp -r " + q(mnt) + " " + q(out));
        unmount();
    } else {
        run("mkdir -p " + q(out));
        // The quotes keep the shell from expanding the pattern, so mtools matches it against the
        // root of the image.
        ASSERT_EQ(run("mcopy -s -n -i " + q(img) + " '::*' " + q(out), &listing), 0) << listing;
        ASSERT_EQ(run("mdir -i " + q(img) + " ::/", &listing), 0);
        EXPECT_NE(listing.find("ONDREL"), std::string::npos) << listing;
    }
    Tree got;
    ASSERT_TRUE(read_host_tree(out, got));
    EXPECT_EQ(compare_trees(tree, got), "");
}

TEST_P(Interop, ToolVolumesReadBackThroughTheEngine) {
    const Kind &k = GetParam();
    std::string src = dir + "/src";
    ASSERT_TRUE(write_host_tree(src, tree));
    std::string out;
    ASSERT_EQ(run("truncate -s " + std::to_string(k.bytes) + " " + q(img)), 0);
    ASSERT_EQ(run(std::string(k.mkfs) + " " + q(img), &out), 0) << out;
    if (k.type == FS_EXFAT) {
        if (!mount_exfat(false)) GTEST_SKIP() << "no FUSE/loop device to fill an exFAT volume from the host";
        ASSERT_EQ(run("cp -r " + q(src) + "/. " + q(mnt), &out), 0) << out;
        // Unmounting makes the driver write out what it still holds before the engine reads the
        // image directly.
        unmount();
    } else {
        ASSERT_EQ(run("mcopy -s -i " + q(img) + " " + q(src) + "/* ::/", &out), 0) << out;
    }
    TestDisk disk;
    // Without create the size argument is ignored and the sector count comes from the file's
    // length.
    ASSERT_TRUE(disk.open(img, 0, false));
    FATFS fs;
    memset(&fs, 0, sizeof fs);
    disk.attach(fs);
    ASSERT_EQ(f_mount(&fs), FR_OK);
    EXPECT_EQ(fs.fs_type, k.type);
    Tree got;
    std::string why;
    ASSERT_TRUE(read_tree(&fs, got, &why)) << why;
    EXPECT_EQ(compare_trees(tree, got), "");
    // The engine's free count agrees with the tool's allocation, and writing more keeps it clean.
    DWORD nfree;
    ASSERT_EQ(f_getfree(&fs, &nfree), FR_OK);
    // n_fatent counts the two reserved FAT entries too, so n_fatent - 2 is the number of clusters;
    // a filled volume must have fewer free.
    EXPECT_LT(nfree, fs.n_fatent - 2);
    ASSERT_EQ(f_mkdir(&fs, "/many/added by the engine"), FR_OK);
    FIL f;
    UINT bw;
    ASSERT_EQ(f_open(&fs, &f, "/many/added by the engine/New File.txt", FA_WRITE | FA_CREATE_NEW), FR_OK);
    ASSERT_EQ(f_write(&f, "x", 1, &bw), FR_OK);
    ASSERT_EQ(f_close(&f), FR_OK);
    // Freeing an existing file makes the engine release clusters that the other implementation
    // allocated, which the final check then examines.
    ASSERT_EQ(f_unlink(&fs, "/big.bin"), FR_OK);
    ASSERT_EQ(f_umount(&fs), FR_OK);
    disk.close();
    fsck_clean();
}

// The row's name becomes the suffix of the test name, so it must be unique and made of letters,
// digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Types, Interop, ::testing::ValuesIn(kinds), [](const auto &info) { return std::string(info.param.name); });

}  // namespace
