// The FAT engine on the board's 8 MiB flash through the internal drive's block device: the volume
// other tools see (partition table at block 0, the volume from block 1), and power loss at every
// chosen flash operation of a workload.
#include <gtest/gtest.h>
#include <stdio.h>
#include <string.h>

#include <functional>
#include <map>
#include <set>

#include "tests/unit/fatfs/tree.h"
#include "tests/unit/fatfs/test_util.h"
#include "supervisor/filesystem.h"
#include "tests/unit/flash/flash_fixture.h"

namespace {

// The drive's record as the firmware sets it up: the FAT disk operations reach the flash through it.
fs_user_mount_t drive_record;

// Binds a zeroed FATFS to the drive without mounting it, so the caller chooses what comes next:
// see f_mount fail on blank flash, format with f_mkfs, or mount what survived a power cut. Zeroing
// matters because each FATFS here is an uninitialised local.
void mount_fresh(FATFS &fs) {
    memset(&fs, 0, sizeof fs);
    supervisor_flash_init_vfs(&drive_record);
    fs.disk = &fat_vfs_disk_ops;
    fs.drv = &drive_record;
    fs.part = 1;
}

// The disk as a USB host sees it, written to a file.
bool save_disk(const std::string &path) {
    FILE *f = fopen(path.c_str(), "wb");
    if (!f) return false;
    uint32_t n = disk_block_count();
    std::vector<uint8_t> buf(64 * 512);
    for (uint32_t b = 0; b < n; b += 64) {
        // The last chunk may be shorter than the buffer: 130 blocks would go out as 64, 64 and 2.
        uint32_t k = std::min<uint32_t>(64, n - b);
        if (flash_read_blocks(nullptr, buf.data(), b, k) != 0) {
            fclose(f);
            return false;
        }
        fwrite(buf.data(), 512, k, f);
    }
    // stdio may hold data back until the close, so a late write error turns up here.
    return fclose(f) == 0;
}

// Writes a whole disk image (partition table and volume) into the drive.
bool load_disk(const std::string &path) {
    FILE *f = fopen(path.c_str(), "rb");
    if (!f) return false;
    std::vector<uint8_t> buf(512);
    // A short read ends the loop, so a tail of fewer than 512 bytes is dropped.
    for (uint32_t b = 0; fread(buf.data(), 1, 512, f) == 512; b++) {
        // Block 0 of the image is read but not written: the drive presents its own partition table
        // there, and only the volume from block 1 goes to flash.
        if (b > 0 && flash_write_blocks(nullptr, buf.data(), b, 1) != 0) {
            fclose(f);
            return false;
        }
    }
    fclose(f);
    // Written blocks can still be gathered in RAM; without the flush a power loss right after
    // loading would drop them.
    supervisor_flash_flush();
    return true;
}

// Each test gets its own temporary directory and an erased, initialised drive, so no test depends
// on what another left in flash.
class FlashFat : public ::testing::Test {
protected:
    void SetUp() override {
        // Makes mtools skip its sanity checks on the volume's geometry, which could otherwise make
        // it refuse the image.
        setenv("MTOOLS_SKIP_CHECK", "1", 1);
        dir = make_temp_dir();
        flash_power_up(true);
    }
    void TearDown() override { remove_tree(dir); }
    bool have_tools() {
        for (const char *tool : {"fsck.fat", "mkfs.fat", "mcopy", "mdir"}) {
            if (!have_tool(tool)) return false;
        }
        return true;
    }
    // fsck of the volume (disk block 1 onward is the flash from offset 0; the drive has just been
    // powered up, so nothing is gathered in RAM).
    int fsck(std::string *out) {
        FILE *f = fopen((dir + "/vol.img").c_str(), "wb");
        if (!f) return -1;
        // Copies straight from the simulated chip, bypassing the drive, so only data that has
        // reached flash is checked. Flash offset 0 is disk block 1, hence one block fewer than the
        // disk has, and the file begins with the volume's boot sector as fsck.fat expects.
        fwrite(nor_flash_contents(), 512, disk_block_count() - 1, f);
        fclose(f);
        // With -n fsck.fat only reports and changes nothing.
        return run("fsck.fat -n '" + dir + "/vol.img'", out);
    }
    std::string dir;
};

TEST_F(FlashFat, TheBoardsVolumeReadsBackThroughIndependentTools) {
    if (!have_tools()) GTEST_SKIP() << "dosfstools and mtools are not installed (tools/setup.sh installs them)";
    // Restarts the drive on an erased chip, so the first mount can't find a volume in flash or in
    // RAM.
    flash_power_loss();
    flash_power_up(true);
    FATFS fs;
    mount_fresh(fs);
    EXPECT_EQ(f_mount(&fs), FR_NO_FILESYSTEM);  // blank flash
    BYTE work[512];
    ASSERT_EQ(f_mkfs(&fs, FM_ANY, 0, work, sizeof work), FR_OK);
    ASSERT_EQ(f_mount(&fs), FR_OK);
    EXPECT_EQ(fs.fs_type, FS_FAT16);
    // Block 0 holds the partition table, so the volume has to start at block 1.
    EXPECT_EQ(fs.volbase, 1u);
    ASSERT_EQ(f_setlabel(&fs, "ONDREL"), FR_OK);
    Tree tree = make_tree(2u << 20, 200);
    std::string why;
    ASSERT_TRUE(write_tree(&fs, tree, &why)) << why;
    ASSERT_EQ(f_umount(&fs), FR_OK);
    std::string out;
    EXPECT_EQ(fsck(&out), 0) << out;
    ASSERT_TRUE(save_disk(dir + "/disk.img"));  // the whole disk as the USB host reads it
    // The @@512 suffix is mtools' byte offset into the image; it skips the one block of partition
    // table.
    std::string img = "'" + dir + "/disk.img'@@512";
    std::string listing;
    ASSERT_EQ(run("mdir -i " + img + " ::/", &listing), 0) << listing;
    EXPECT_NE(listing.find("ONDREL"), std::string::npos) << listing;
    run("mkdir -p '" + dir + "/out'");
    // The pattern is quoted so that mcopy expands it inside the image, not the shell on the host.
    // -s descends into directories and -n overwrites without asking.
    ASSERT_EQ(run("mcopy -s -n -i " + img + " '::*' '" + dir + "/out'", &out), 0) << out;
    Tree got;
    ASSERT_TRUE(read_host_tree(dir + "/out", got));
    EXPECT_EQ(compare_trees(tree, got), "");
}

TEST_F(FlashFat, AVolumeMadeByTheToolsReadsBackOnTheBoard) {
    if (!have_tools()) GTEST_SKIP() << "dosfstools and mtools are not installed (tools/setup.sh installs them)";
    std::string disk = dir + "/disk.img", out;
    // The saved disk supplies block 0; mkfs.fat then only has to fill in the volume behind it.
    ASSERT_TRUE(save_disk(disk));  // blank, with the partition table
    uint32_t vol_blocks = disk_block_count() - 1;
    // mkfs.fat counts its size argument in 1024-byte blocks, so the number of 512-byte blocks is
    // halved and an odd last one stays unused. The offset is in sectors: 1 puts the volume right
    // after the partition table.
    ASSERT_EQ(run("mkfs.fat -F 16 -s 1 -n ONDREL --offset=1 '" + disk + "' " + std::to_string(vol_blocks / 2), &out), 0)
        << out;
    Tree tree = make_tree(1u << 20, 150);
    ASSERT_TRUE(write_host_tree(dir + "/src", tree));
    // The asterisk stands outside the quotes so that the shell expands it and the contents of src,
    // not src itself, land in the root.
    ASSERT_EQ(run("mcopy -s -i '" + disk + "'@@512 '" + dir + "/src'/* ::/", &out), 0) << out;
    ASSERT_TRUE(load_disk(disk));
    // Passing false keeps the chip's contents while the drive loses its RAM state, so the mount
    // below has to read what load_disk put into flash.
    flash_power_loss();
    flash_power_up(false);
    FATFS fs;
    mount_fresh(fs);
    ASSERT_EQ(f_mount(&fs), FR_OK);
    char label[34];
    ASSERT_EQ(f_getlabel(&fs, label, nullptr), FR_OK);
    EXPECT_STREQ(label, "ONDREL");
    Tree got;
    std::string why;
    ASSERT_TRUE(read_tree(&fs, got, &why)) << why;
    EXPECT_EQ(compare_trees(tree, got), "");
}

// ---- Power loss ----

struct Step {
    enum Kind { write, append, rename, remove, mkdir } kind;
    // b is the new path of a rename and is left empty by the other kinds.
    std::string a, b;
    // Number of bytes to write or append; the other kinds ignore it.
    size_t n;
};

// Order matters: later steps rename, extend or remove what earlier ones made, and the last one
// extends the file that the test's prepare writes. The index of a step also feeds its data, so
// moving a step changes the bytes it writes.
const Step workload[] = {
    {Step::mkdir, "/logs", "", 0},
    {Step::write, "/code.py", "", 300},
    {Step::write, "/data.bin", "", 20000},
    {Step::write, "/logs/log1.txt", "", 1000},
    {Step::append, "/logs/log1.txt", "", 700},
    {Step::rename, "/data.bin", "/logs/data moved.bin", 0},
    {Step::write, "/A long file name number 1.txt", "", 5000},
    {Step::remove, "/code.py", "", 0},
    {Step::write, "/code.py", "", 400},
    {Step::append, "/logs/log1.txt", "", 3000},
    {Step::mkdir, "/lib", "", 0},
    {Step::write, "/lib/mod.py", "", 9000},
    {Step::rename, "/logs/log1.txt", "/logs/log-archive.txt", 0},
    {Step::remove, "/logs/data moved.bin", "", 0},
    {Step::write, "/big.bin", "", 150000},
    {Step::append, "/big.bin", "", 10000},
    {Step::rename, "/lib", "/library", 0},
    {Step::write, "/library/second.py", "", 1500},
    {Step::remove, "/A long file name number 1.txt", "", 0},
    {Step::write, "/code.py", "", 200},
    {Step::append, "/settings.toml", "", 50},
};

// What the volume should hold after the steps completed so far: the full bytes of each file by
// absolute path, and the directories created.
struct Model {
    std::map<std::string, std::vector<uint8_t>> files;
    std::set<std::string> dirs;
};

// Applies step i through the engine (each step ends flushed to flash) and, if it succeeds, to the model.
bool apply(FATFS &fs, const Step &s, int i, Model &m) {
    FIL f;
    UINT bw;
    switch (s.kind) {
        case Step::write:
        case Step::append: {
            // The first argument differs for each step (step 3 passes 3007), so a file holding
            // another step's data can be told apart.
            auto data = pattern((uint32_t)(i * 1000 + 7), s.n);
            BYTE mode = s.kind == Step::write ? FA_WRITE | FA_CREATE_ALWAYS : FA_WRITE | FA_OPEN_APPEND;
            if (f_open(&fs, &f, s.a.c_str(), mode) != FR_OK) return false;
            bool ok = f_write(&f, data.data(), (UINT)data.size(), &bw) == FR_OK && bw == data.size();
            // f_close stands on the left of the && so that it runs even when the write failed.
            ok = f_close(&f) == FR_OK && ok;
            if (!ok) return false;
            // The model changes only once the engine has reported success; a path not seen before
            // starts out empty.
            auto &content = m.files[s.a];
            if (s.kind == Step::write) content.clear();
            content.insert(content.end(), data.begin(), data.end());
            return true;
        }
        case Step::rename: {
            if (f_rename(&fs, s.a.c_str(), s.b.c_str()) != FR_OK) return false;
            Model n;
            // Renaming a directory has to carry its contents along: with /lib becoming /library,
            // /lib/mod.py keeps its tail and becomes /library/mod.py.
            auto move = [&](const std::string &p) {
                return p.compare(0, s.a.size(), s.a) == 0 ? s.b + p.substr(s.a.size()) : p;
            };
            for (auto &[p, c] : m.files) n.files[move(p)] = c;
            for (auto &d : m.dirs) n.dirs.insert(move(d));
            m = n;
            return true;
        }
        case Step::remove:
            if (f_unlink(&fs, s.a.c_str()) != FR_OK) return false;
            // Only files are erased from the model, so a workload step may not remove a directory
            // without extending this case.
            m.files.erase(s.a);
            return true;
        case Step::mkdir:
            if (f_mkdir(&fs, s.a.c_str()) != FR_OK) return false;
            m.dirs.insert(s.a);
            return true;
    }
    return false;
}

// The lines fsck prints about a volume that needs no repair.
bool benign(const std::string &line) {
    static const char *ok[] = {"fsck.fat ", "files,", "Checking we can access", "Starting check"};
    if (line.empty()) return true;
    for (const char *s : ok) {
        // A match anywhere in the line is enough, since the summary line starts with the image's
        // path. Any other text counts as a complaint, even if fsck.fat exits with 0.
        if (line.find(s) != std::string::npos) return true;
    }
    return false;
}

// Counts the flash operations of one undisturbed run, then replays the workload from a fresh
// volume for each chosen operation, cuts the power there, restarts and compares the volume with
// the model.
TEST_F(FlashFat, EveryPowerCutLeavesAMountableConsistentVolume) {
    const bool checker = have_tool("fsck.fat");
    if (!checker) printf("fsck.fat is not installed: volumes are checked by the engine only\n");
    // The workload once without a cut: its flash operations are the cut points.
    auto prepare = [&](FATFS &fs, Model &m) {
        flash_power_up(true);
        mount_fresh(fs);
        BYTE work[512];
        ASSERT_EQ(f_mkfs(&fs, FM_ANY, 0, work, sizeof work), FR_OK);
        ASSERT_EQ(f_mount(&fs), FR_OK);
        m = Model{};
        Step boot{Step::write, "/settings.toml", "", 100};
        // Index 999 lies outside the workload, so this file's data differs from that of each step.
        ASSERT_TRUE(apply(fs, boot, 999, m));
    };
    FATFS fs;
    Model m;
    prepare(fs, m);
    // Armed at the same place as in the loop below, after prepare, so both runs go through the
    // same operations.
    nor_flash_arm_fault(nor_flash_fault::none, 0);
    for (size_t i = 0; i < sizeof workload / sizeof workload[0]; i++) ASSERT_TRUE(apply(fs, workload[i], (int)i, m));
    const uint64_t total = nor_flash_operations();
    // With a count of zero the loops below would try no cut and the test would pass without
    // checking anything.
    ASSERT_GT(total, 100u);

    int tried = 0;
    for (nor_flash_fault kind : {nor_flash_fault::cut_after, nor_flash_fault::cut_during}) {
        // Every operation for cuts after one; every third for cuts halfway through one.
        for (uint64_t op = 1; op <= total; op += kind == nor_flash_fault::cut_after ? 1 : 3) {
            prepare(fs, m);
            nor_flash_arm_fault(kind, op);
            int at = -1;
            for (size_t i = 0; i < sizeof workload / sizeof workload[0]; i++) {
                // The step works on a copy, so that m still describes the volume before the
                // interrupted step.
                Model next = m;
                bool ok = apply(fs, workload[i], (int)i, next);
                // A step may report success although the power went during it, so the flag is
                // checked as well.
                if (!ok || nor_flash_power_cut()) {
                    at = (int)i;
                    break;
                }
                m = next;
            }
            // The replay must reach each counted operation; failing here means it took a different
            // course from the counting run.
            ASSERT_NE(at, -1) << "no cut at operation " << op;
            tried++;
            flash_power_loss();
            flash_power_up(false);
            std::string where = "cut " + std::string(kind == nor_flash_fault::cut_after ? "after" : "during")
                                + " operation " + std::to_string(op) + ", step " + std::to_string(at);
            // A new FATFS, so nothing cached before the cut can hide damage in flash.
            FATFS after;
            mount_fresh(after);
            ASSERT_EQ(f_mount(&after), FR_OK) << where;
            // What the step in progress touches may be in either state.
            const Step &s = workload[at];
            std::set<std::string> loose = {s.a, s.b};
            if (s.kind == Step::rename) {
                for (auto &[p, c] : m.files) {
                    // Moving a directory also moves the paths below it. For a cut while /lib
                    // becomes /library, both /lib/mod.py and /library/mod.py are added.
                    if (p.compare(0, s.a.size() + 1, s.a + "/") == 0) {
                        loose.insert(p);
                        loose.insert(s.b + p.substr(s.a.size()));
                    }
                }
            }
            // Files the interrupted step did not touch must be intact to the last byte: completed
            // steps have to survive the cut.
            for (const auto &[path, content] : m.files) {
                if (loose.count(path)) continue;
                FIL f;
                ASSERT_EQ(f_open(&after, &f, path.c_str(), FA_READ), FR_OK) << where << ": " << path;
                std::vector<uint8_t> got((size_t)f_size(&f));
                UINT br = 0;
                EXPECT_EQ(f_read(&f, got.data(), (UINT)got.size(), &br), FR_OK) << where;
                f_close(&f);
                EXPECT_EQ(got, content) << where << ": " << path;
            }
            // Only for a renamed file; the directory /lib has no entry of its own in files, so its
            // move skips this block.
            if (s.kind == Step::rename && m.files.count(s.a)) {
                // Under the old name, the new name or both, with its content.
                int found = 0;
                for (const std::string &p : {s.a, s.b}) {
                    FIL f;
                    if (f_open(&after, &f, p.c_str(), FA_READ) != FR_OK) continue;
                    std::vector<uint8_t> got((size_t)f_size(&f));
                    UINT br = 0;
                    f_read(&f, got.data(), (UINT)got.size(), &br);
                    f_close(&f);
                    EXPECT_EQ(got, m.files[s.a]) << where << ": " << p;
                    found++;
                }
                EXPECT_GE(found, 1) << where;
            }
            for (const auto &d : m.dirs) {
                if (loose.count(d)) continue;
                FF_DIR dd;
                EXPECT_EQ(f_opendir(&after, &dd, d.c_str()), FR_OK) << where << ": " << d;
            }
            std::string out;
            // Without the checker out stays empty, the loop over its lines does nothing and both
            // checks pass.
            int rc = checker ? fsck(&out) : 0;
            // A negative result means the image file could not be created.
            ASSERT_GE(rc, 0);
            size_t pos = 0;
            std::string bad;
            while (pos < out.size()) {
                size_t e = out.find('\n', pos);
                if (e == std::string::npos) e = out.size();
                std::string line = out.substr(pos, e - pos);
                pos = e + 1;
                if (!benign(line)) bad += line + "\n";
            }
            EXPECT_EQ(bad, "") << where << "\n" << out;
            EXPECT_EQ(rc, 0) << where << "\n" << out;
            // The rest of the volume stays usable.
            FIL f;
            UINT bw;
            ASSERT_EQ(f_open(&after, &f, "/after the cut.txt", FA_WRITE | FA_CREATE_ALWAYS), FR_OK) << where;
            EXPECT_EQ(f_write(&f, "ok", 2, &bw), FR_OK);
            EXPECT_EQ(f_close(&f), FR_OK) << where;
            // EXPECT failures don't end a test, so stop at the first bad cut and keep the report
            // readable.
            if (HasFailure()) return;
        }
    }
    printf("power cuts tried: %d (flash operations in the workload: %u)\n", tried, (unsigned)total);
}

}  // namespace
