// The virtual filesystem's path handling and the FAT glue of the internal drive.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <string.h>

#include <string>

#include "extmod/vfs.h"
#include "extmod/vfs_fat.h"
#include "lib/fatfs/diskio.h"
#include "py/objstr.h"
#include "py/reader.h"
#include "py/runtime.h"
#include "py/stackctrl.h"
#include "supervisor/filesystem.h"
#include "tests/unit/flash/flash_fixture.h"
#include "tests/unit/heap/heap_fixture.h"

namespace {

// Each test gets a fresh 256 KB heap and its own pystack, so objects made in one test must not be
// kept for another.
class Vfs : public ::testing::Test {
protected:
    void SetUp() override {
        heap_test_use_this_thread_stack();
        heap = aligned_alloc(16, 256 * 1024);
        // The heap and the pystack have to be in place before hv_init, which starts the runtime
        // that uses them.
        gc_init(heap, (uint8_t *)heap + 256 * 1024);
        pystack = aligned_alloc(16, 8192);
        hv_pystack_init(pystack, (uint8_t *)pystack + 8192);
        hv_init();
    }
    void TearDown() override {
        // The collector is shut down while its memory still exists; freeing the heap first would
        // leave it working on released memory.
        gc_deinit();
        free(heap);
        free(pystack);
    }
    // The internal drive on flash (blank or as left), mounted as the whole mount table.
    void mount_drive(bool blank) {
        flash_power_up(blank);
        // A failed ASSERT returns from this helper and not from the test that called it, so the
        // test body would run on without a mounted drive.
        ASSERT_TRUE(filesystem_init(true, false));
        HV_STATE_VM(vfs_mount_table) = filesystem_ondrel_mount();
        // The drive is also made the current mount, so relative paths resolve to it; the import
        // test relies on this for "lib/long.py".
        HV_STATE_VM(vfs_cur) = filesystem_ondrel_mount();
    }
    // Copies by length rather than up to a zero byte, and serves bytes objects as well as strings,
    // as the abspath test needs.
    static std::string str(hv_obj_t o) {
        size_t len;
        const char *d = hv_obj_str_get_data(o, &len);
        return std::string(d, len);
    }
    static hv_obj_t s(const char *text) { return hv_obj_new_str(text, strlen(text)); }
    void *heap = nullptr;
    void *pystack = nullptr;
};

hv_vfs_mount_t root_mount = {"/", 1, hv_const_none, nullptr};
// The number is the length of the mount path and the last field links to the next older mount, so
// a table starting at sd_mount holds both and one starting at root_mount holds just "/".
hv_vfs_mount_t sd_mount = {"/sd", 3, hv_const_none, &root_mount};

// "/sd" covers "/sd", "/sd/" and "/sd/a.txt" but not "/sdx/a": after the prefix the path must end
// or go on with a slash. The mount's prefix is cut from the inside path, and an empty remainder
// becomes "/". "/" and the empty path give the special HV_VFS_ROOT instead of a mount.
TEST_F(Vfs, LookupPicksTheNewestCoveringMount) {
    struct {
        const char *path;
        hv_vfs_mount_t *table;
        hv_vfs_mount_t *mount;
        const char *inside;
    } cases[] = {
        {"/lib/x.py", &root_mount, &root_mount, "/lib/x.py"},
        {"/sd/a.txt", &root_mount, &root_mount, "/sd/a.txt"},
        {"/lib/x.py", &sd_mount, &root_mount, "/lib/x.py"},
        {"/sd/a.txt", &sd_mount, &sd_mount, "/a.txt"},
        {"/sd", &sd_mount, &sd_mount, "/"},
        {"/sd/", &sd_mount, &sd_mount, "/"},
        {"/sdx/a", &sd_mount, &root_mount, "/sdx/a"},
        {"/s", &sd_mount, &root_mount, "/s"},
        {"/", &sd_mount, HV_VFS_ROOT, nullptr},
        {"", &sd_mount, HV_VFS_ROOT, nullptr},
        {"/x", nullptr, HV_VFS_NONE, nullptr},
        {"/sd/b", nullptr, HV_VFS_NONE, nullptr},
        {"rel/a", &sd_mount, &root_mount, "rel/a"},  // no current mount: looked up as if absolute
        {"sd/a", &sd_mount, &sd_mount, "/a"},
    };
    for (auto &c : cases) {
        HV_STATE_VM(vfs_mount_table) = c.table;
        // Cleared for each row, because with a current mount the relative rows would go there
        // instead of being matched against the table.
        HV_STATE_VM(vfs_cur) = nullptr;
        const char *inside = nullptr;
        hv_vfs_mount_t *m = hv_vfs_lookup_path(c.path, &inside);
        EXPECT_EQ(m, c.mount) << c.path;
        // The HV_VFS_ROOT and HV_VFS_NONE rows have no path inside a mount, so their null means
        // that it is not compared.
        if (c.inside != nullptr) {
            EXPECT_STREQ(inside, c.inside) << c.path;
        }
    }
    // A mount other than "/" alone: paths outside it are covered by none.
    hv_vfs_mount_t only_sd = {"/sd", 3, hv_const_none, nullptr};
    HV_STATE_VM(vfs_mount_table) = &only_sd;
    const char *inside;
    EXPECT_EQ(hv_vfs_lookup_path("/lib", &inside), HV_VFS_NONE);
    EXPECT_EQ(hv_vfs_lookup_path("/sd/x", &inside), &only_sd);
    // With a current mount, relative paths go to it unchanged.
    HV_STATE_VM(vfs_cur) = &only_sd;
    EXPECT_EQ(hv_vfs_lookup_path("x/y", &inside), &only_sd);
    EXPECT_STREQ(inside, "x/y");
}

// The path is first joined to the current directory, and a ".." component anywhere then has the
// whole result cleaned. "/a" with "./b/../c/." loses both dots, "b" is taken back by "..", and
// "/a/c" is left. Without "..", even "/a/./b" keeps its dot. Going up from the root stays at the
// root.
TEST_F(Vfs, AbsolutePathsNormaliseDotDotOnly) {
    struct {
        const char *cwd;  // null: none set
        const char *path;
        const char *abs;
    } cases[] = {
        {nullptr, "a", "/a"},
        {"/", "a/b", "/a/b"},
        {"/d", "a", "/d/a"},
        {"/d/", "a", "/d/a"},
        {"/d", "/abs", "/abs"},
        {"/", "/a/b/../c", "/a/c"},
        {"/", "/a/./b", "/a/./b"},  // no ".." component: left as it is
        {"/", "/a/..b", "/a/..b"},
        {"/", "/..", "/"},
        {"/", "/../../x", "/x"},
        {"/a/b", "..", "/a"},
        {"/a/b", "../..", "/"},
        {"/a", "./b/../c/.", "/a/c"},
        {"/a", "b/..", "/a"},
        {"/", "x//..//y", "/y"},
    };
    for (auto &c : cases) {
        // HV_OBJ_NULL stands for no directory set, which resolves as if it were "/".
        HV_STATE_VM(cwd_path) = c.cwd ? s(c.cwd) : HV_OBJ_NULL;
        EXPECT_EQ(str(common_hal_os_path_abspath(s(c.path))), c.abs) << c.cwd << " + " << c.path;
    }
    // A bytes path stays bytes.
    HV_STATE_VM(cwd_path) = s("/d");
    // The length 6 is that of "x/../y" without its terminator.
    hv_obj_t b = common_hal_os_path_abspath(hv_obj_new_bytes((const uint8_t *)"x/../y", 6));
    EXPECT_TRUE(hv_obj_is_type(b, &hv_type_bytes));
    EXPECT_EQ(str(b), "/d/y");
}

TEST(VfsErrors, EngineResultsMapToErrorNumbers) {
    // Indexed by the numeric FRESULT value, so the order must follow the engine's enumeration.
    // Index 3, FR_NOT_READY, gives 16, the EBUSY that the scripted device test expects as well.
    const int expected[20] = {0, 5, 5, 16, 2, 2, 22, 13, 17, 22, 30, 19, 19, 19, 5, 5, 5, 12, 24, 22};
    for (int r = 0; r < 20; r++) EXPECT_EQ(fresult_to_errno((FRESULT)r), expected[r]) << r;
    // One past the last known result: an unknown value falls back to 5, the same number as a disk
    // error.
    EXPECT_EQ(fresult_to_errno((FRESULT)20), 5);
}

TEST_F(Vfs, BlankDriveGetsTheStarterFiles) {
    flash_power_up(true);
    // The first argument allows a blank drive to be formatted and the second forces formatting. A
    // refused start must also leave no drive behind, as the next two checks show.
    EXPECT_FALSE(filesystem_init(false, false));  // blank and creation not allowed
    EXPECT_FALSE(filesystem_present());
    EXPECT_EQ(filesystem_ondrel(), nullptr);
    ASSERT_TRUE(filesystem_init(true, false));
    ASSERT_TRUE(filesystem_present());
    FATFS *fs = &filesystem_ondrel()->fatfs;
    char label[34];
    DWORD serial;
    ASSERT_EQ(f_getlabel(fs, label, &serial), FR_OK);
    EXPECT_STREQ(label, "ONDREL");
    struct {
        const char *path;
        bool dir;
        FSIZE_t size;
    } entries[] = {
        {"/.fseventsd", true, 0},
        {"/.fseventsd/no_log", false, 0},
        {"/.metadata_never_index", false, 0},
        {"/.Trashes", false, 0},
        {"/.Trash-1000", false, 0},
        {"/sd", true, 0},
        {"/sd/placeholder.txt", false, 57},
        {"/settings.toml", false, 0},
        {"/code.py", false, 22},
        {"/lib", true, 0},
    };
    for (auto &e : entries) {
        FILINFO fno;
        ASSERT_EQ(f_stat(fs, e.path, &fno), FR_OK) << e.path;
        EXPECT_EQ((fno.fattrib & AM_DIR) != 0, e.dir) << e.path;
        // Names with a leading dot are hidden by their name alone; the attribute bits must stay
        // clear so that the files remain writable and listed.
        EXPECT_EQ(fno.fattrib & (AM_RDO | AM_HID | AM_SYS), 0) << e.path;
        // The size field of a directory entry says nothing useful, so sizes are compared for files
        // alone.
        if (!e.dir) {
            EXPECT_EQ(fno.fsize, e.size) << e.path;
        }
    }
    FIL fp;
    ASSERT_EQ(f_open(fs, &fp, "/code.py", FA_READ), FR_OK);
    // Zero-filled and larger than the 22 bytes of the file, so the text read is terminated for the
    // string comparison.
    char text[32] = {};
    UINT n;
    ASSERT_EQ(f_read(&fp, text, sizeof text, &n), FR_OK);
    f_close(&fp);
    EXPECT_STREQ(text, "print(\"Hello World!\")\n");

    // The next start mounts what is there; a forced start formats again.
    ASSERT_EQ(f_open(fs, &fp, "/mine.txt", FA_WRITE | FA_CREATE_ALWAYS), FR_OK);
    ASSERT_EQ(f_write(&fp, "x", 1, &n), FR_OK);
    f_close(&fp);
    // Closing hands the file's last data to the drive and the flush carries it to flash; without
    // the flush, data still cached could be lost in the power loss that follows.
    filesystem_flush();
    flash_power_loss();
    flash_power_up(false);
    // Creation is not allowed here, so success means that the existing volume was found and
    // mounted.
    ASSERT_TRUE(filesystem_init(false, false));
    FILINFO fno;
    EXPECT_EQ(f_stat(&filesystem_ondrel()->fatfs, "/mine.txt", &fno), FR_OK);
    // Force formats even with creation not allowed: the user's file goes and the starter file is
    // back.
    ASSERT_TRUE(filesystem_init(false, true));
    EXPECT_EQ(f_stat(&filesystem_ondrel()->fatfs, "/mine.txt", &fno), FR_NO_FILE);
    EXPECT_EQ(f_stat(&filesystem_ondrel()->fatfs, "/code.py", &fno), FR_OK);
}

// With concurrent protection on, exactly one side may write: USB when usb_writable is set, Python
// otherwise. With protection off, or with ignore set, both may.
TEST_F(Vfs, WritePermissionFollowsTheFlags) {
    mount_drive(true);
    fs_user_mount_t *vfs = filesystem_ondrel();
    struct {
        bool usb_writable, concurrent, ignore;
        bool python, usb;
    } cases[] = {
        {false, false, false, true, true},
        {true, false, false, true, true},
        {false, true, false, true, false},
        {true, true, false, false, true},
        {true, true, true, true, true},
        {false, true, true, true, true},
    };
    for (auto &c : cases) {
        filesystem_set_writable_by_usb(vfs, c.usb_writable);
        filesystem_set_concurrent_write_protection(vfs, c.concurrent);
        filesystem_set_ignore_write_protection(vfs, c.ignore);
        EXPECT_EQ(filesystem_is_writable_by_python(vfs), c.python);
        EXPECT_EQ(filesystem_is_writable_by_usb(vfs), c.usb);
        // Preset to a value that neither outcome uses, so an ioctl that answers RES_OK without
        // storing a status is caught.
        DSTATUS st = 0xFF;
        ASSERT_EQ(fat_vfs_disk_ops.ioctl(vfs, IOCTL_STATUS, &st), RES_OK);
        EXPECT_EQ(st, c.python ? 0 : STA_PROTECT);
        // The engine refuses writes while the disk reports itself protected.
        FIL fp;
        FRESULT res = f_open(&vfs->fatfs, &fp, "/p.txt", FA_WRITE | FA_CREATE_ALWAYS);
        EXPECT_EQ(res, c.python ? FR_OK : FR_WRITE_PROTECTED);
        // A failed open leaves no valid file object, so there is nothing to close.
        if (res == FR_OK) f_close(&fp);
    }
    // The last row leaves both flags set; they are cleared so that the lock is tried without them.
    filesystem_set_ignore_write_protection(vfs, false);
    filesystem_set_concurrent_write_protection(vfs, false);
    // The USB host's claim is taken once.
    EXPECT_TRUE(blockdev_lock(vfs));
    // The lock does not nest: a second claim fails until the first is released, and a single
    // unlock is enough to free it.
    EXPECT_FALSE(blockdev_lock(vfs));
    blockdev_unlock(vfs);
    EXPECT_TRUE(blockdev_lock(vfs));
    blockdev_unlock(vfs);
}

TEST_F(Vfs, DiskOperationsOverTheDrive) {
    mount_drive(true);
    fs_user_mount_t *vfs = filesystem_ondrel();
    uint8_t buf[512];
    // A null drive is reported as a bad parameter and must not be dereferenced.
    EXPECT_EQ(fat_vfs_disk_ops.read(nullptr, buf, 0, 1), RES_PARERR);
    EXPECT_EQ(fat_vfs_disk_ops.write(nullptr, buf, 0, 1), RES_PARERR);
    EXPECT_EQ(fat_vfs_disk_ops.ioctl(nullptr, CTRL_SYNC, nullptr), RES_PARERR);
    ASSERT_EQ(fat_vfs_disk_ops.read(vfs, buf, 0, 1), RES_OK);  // the made-up partition table
    // In a master boot record the first partition entry starts at byte 446 with its type in byte 4
    // of the entry, and the closing signature begins with 0x55 at byte 510.
    EXPECT_EQ(buf[446 + 4], 0x06);
    EXPECT_EQ(buf[510], 0x55);
    DWORD count = 0, erase = 0;
    WORD size = 0;
    ASSERT_EQ(fat_vfs_disk_ops.ioctl(vfs, GET_SECTOR_COUNT, &count), RES_OK);
    EXPECT_EQ(count, disk_block_count());
    ASSERT_EQ(fat_vfs_disk_ops.ioctl(vfs, GET_SECTOR_SIZE, &size), RES_OK);
    EXPECT_EQ(size, 512);
    ASSERT_EQ(fat_vfs_disk_ops.ioctl(vfs, GET_BLOCK_SIZE, &erase), RES_OK);
    // The erase block size is counted in sectors, so 1 tells the engine of no larger unit to align
    // to.
    EXPECT_EQ(erase, 1u);
    EXPECT_EQ(fat_vfs_disk_ops.ioctl(vfs, CTRL_TRIM, nullptr), RES_PARERR);
    // Sectors are numbered from 0, so `count` is the first one that does not exist and count - 1
    // the last usable one.
    EXPECT_EQ(fat_vfs_disk_ops.read(vfs, buf, count, 1), RES_ERROR);  // past the end
    memset(buf, 0x5A, sizeof buf);
    // The last sector is used because low ones hold the partition table and the volume's own
    // structures, which the pattern would overwrite.
    ASSERT_EQ(fat_vfs_disk_ops.write(vfs, buf, count - 1, 1), RES_OK);
    uint8_t back[512];
    ASSERT_EQ(fat_vfs_disk_ops.read(vfs, back, count - 1, 1), RES_OK);
    EXPECT_EQ(memcmp(buf, back, 512), 0);
    EXPECT_EQ(fat_vfs_disk_ops.fattime(vfs), 0x49218571u);
}

// A driver's device over RAM whose operations answer what the test sets, as a card driver's may.
struct ScriptedDevice {
    // Four blocks, the same number that scripted_count reports.
    uint8_t data[4 * 512] = {};
    // Zero means success and a negative error number a failure, one setting per operation so that
    // a test can fail a single one.
    int read_rc = 0, write_rc = 0, init_rc = 0, count_rc = 0, size_rc = 0;
    uint32_t size = 512;
};
ScriptedDevice *scripted(void *ctx) { return (ScriptedDevice *)ctx; }
// Offsets assume 512-byte blocks whatever `size` says, and block + count must not exceed 4. On
// failure the buffer is left untouched.
int scripted_read(void *ctx, uint8_t *buf, uint32_t block, uint32_t count) {
    if (scripted(ctx)->read_rc == 0) memcpy(buf, scripted(ctx)->data + block * 512, count * 512);
    return scripted(ctx)->read_rc;
}
int scripted_write(void *ctx, const uint8_t *buf, uint32_t block, uint32_t count) {
    if (scripted(ctx)->write_rc == 0) memcpy(scripted(ctx)->data + block * 512, buf, count * 512);
    return scripted(ctx)->write_rc;
}
int scripted_sync(void *) { return -HV_EOPNOTSUPP; }
// On failure *blocks is not written, so the caller has to supply its own value.
int scripted_count(void *ctx, uint32_t *blocks) {
    if (scripted(ctx)->count_rc == 0) *blocks = 4;
    return scripted(ctx)->count_rc;
}
int scripted_block_size(void *ctx, uint32_t *bytes) {
    if (scripted(ctx)->size_rc == 0) *bytes = scripted(ctx)->size;
    return scripted(ctx)->size_rc;
}
// INIT alone answers as scripted; other requests are not supported, as with a driver that
// implements no more.
int scripted_ioctl(void *ctx, hv_vfs_blockdev_ioctl_t op, uint32_t) {
    return op == hv_vfs_blockdev_ioctl_t::INIT ? scripted(ctx)->init_rc : -HV_EOPNOTSUPP;
}
// The entries are positional and must keep the order of the fields in hv_vfs_blockdev_ops_t.
const hv_vfs_blockdev_ops_t scripted_ops = {
    scripted_read, scripted_write, scripted_sync, scripted_count, scripted_block_size, scripted_ioctl};

TEST_F(Vfs, ADriversAnswersReachTheEngineAsDiskResults) {
    ScriptedDevice dev;
    static fs_user_mount_t vfs;
    // A static keeps its contents when the test is repeated in one process, so it is cleared at
    // the start of each run.
    memset(&vfs, 0, sizeof vfs);
    hv_vfs_blockdev_init_native(&vfs.blockdev, &scripted_ops, &dev);
    // The device is filled in first, then joined to the engine's disk; f_mount at the end of the
    // test reaches the scripted functions through this link.
    fat_vfs_attach_disk(&vfs);
    const FF_DISK_OPS &disk = fat_vfs_disk_ops;
    uint8_t buf[512] = {7};
    // Reads and writes: only a read-only device is a write-protected disk; every other failure is an error.
    struct {
        int rc;
        DRESULT read, write;
    } transfers[] = {
        {0, RES_OK, RES_OK},
        {-HV_EIO, RES_ERROR, RES_ERROR},
        {-HV_EROFS, RES_ERROR, RES_WRPRT},
        {-HV_EOPNOTSUPP, RES_ERROR, RES_ERROR},
        {-HV_EINVAL, RES_ERROR, RES_ERROR},
    };
    for (auto &t : transfers) {
        dev.read_rc = dev.write_rc = t.rc;
        // The write goes before the read so that in the first row block 1 already holds `buf` when
        // it is read. The failing rows transfer nothing, which is why the byte checked afterwards
        // is still 7.
        EXPECT_EQ(disk.write(&vfs, buf, 1, 1), t.write) << t.rc;
        EXPECT_EQ(disk.read(&vfs, buf, 1, 1), t.read) << t.rc;
    }
    EXPECT_EQ(dev.data[512], 7);  // written and read back when the device answered 0
    // Initialising: done, or nothing to do, is ready; a failure is a disk not initialised.
    struct {
        int rc;
        DSTATUS status;
    } inits[] = {{0, 0}, {-HV_EOPNOTSUPP, 0}, {-HV_EIO, STA_NOINIT}, {-HV_ENODEV, STA_NOINIT}};
    for (auto &i : inits) {
        dev.init_rc = i.rc;
        DSTATUS st = 0xFF;
        // The ioctl itself succeeds even when the device fails; the outcome is in the status byte.
        ASSERT_EQ(disk.ioctl(&vfs, IOCTL_INIT, &st), RES_OK);
        EXPECT_EQ(st, i.status) << i.rc;
    }
    // A device that does not tell its size has no sectors; one that does not tell its block size has
    // 512-byte blocks. The size told becomes the device's block size.
    DWORD count = 99;
    ASSERT_EQ(disk.ioctl(&vfs, GET_SECTOR_COUNT, &count), RES_OK);
    EXPECT_EQ(count, 4u);
    dev.count_rc = -HV_EOPNOTSUPP;
    ASSERT_EQ(disk.ioctl(&vfs, GET_SECTOR_COUNT, &count), RES_OK);
    // `count` still held 4 from the call before, so the 0 must have been written and not merely
    // left over.
    EXPECT_EQ(count, 0u);
    WORD size = 0;
    dev.size = 4096;
    ASSERT_EQ(disk.ioctl(&vfs, GET_SECTOR_SIZE, &size), RES_OK);
    EXPECT_EQ(size, 4096);
    EXPECT_EQ(vfs.blockdev.block_size, 4096u);
    // The device's `size` is still 4096, but with the query failing it must be ignored and the
    // stored block size put back from 4096 to 512.
    dev.size_rc = -HV_EOPNOTSUPP;
    ASSERT_EQ(disk.ioctl(&vfs, GET_SECTOR_SIZE, &size), RES_OK);
    EXPECT_EQ(size, 512);
    EXPECT_EQ(vfs.blockdev.block_size, 512u);
    // A sync the device does not offer is no failure.
    EXPECT_EQ(disk.ioctl(&vfs, CTRL_SYNC, nullptr), RES_OK);
    // Through the engine: a device that fails to initialise is not ready, and its volume reports EBUSY.
    dev.init_rc = -HV_EIO;
    // The mount stops at initialisation, so it does not matter that the scripted blocks hold no
    // file system.
    EXPECT_EQ(f_mount(&vfs.fatfs), FR_NOT_READY);
    EXPECT_EQ(fresult_to_errno(FR_NOT_READY), HV_EBUSY);
}

TEST_F(Vfs, ImportStatAndTheSourceReader) {
    mount_drive(true);
    FATFS *fs = &filesystem_ondrel()->fatfs;
    // A source longer than any reader buffer, and an empty one.
    std::string text;
    // Ten lines of 6 bytes and ninety of 7 make 690 bytes, more than one 512-byte sector, so the
    // reader has to refill along the way.
    for (int i = 0; i < 100; i++) text += "x = " + std::to_string(i) + "\n";
    FIL fp;
    UINT n;
    ASSERT_EQ(f_open(fs, &fp, "/lib/long.py", FA_WRITE | FA_CREATE_ALWAYS), FR_OK);
    ASSERT_EQ(f_write(&fp, text.data(), (UINT)text.size(), &n), FR_OK);
    f_close(&fp);
    ASSERT_EQ(f_open(fs, &fp, "/empty.py", FA_WRITE | FA_CREATE_ALWAYS), FR_OK);
    f_close(&fp);

    EXPECT_EQ(hv_vfs_import_stat("/lib/long.py"), HV_IMPORT_STAT_FILE);
    EXPECT_EQ(hv_vfs_import_stat("lib/long.py"), HV_IMPORT_STAT_FILE);
    EXPECT_EQ(hv_vfs_import_stat("/lib"), HV_IMPORT_STAT_DIR);
    EXPECT_EQ(hv_vfs_import_stat("/lib/none.py"), HV_IMPORT_STAT_NO_EXIST);
    // "/" belongs to no mount, since the lookup gives HV_VFS_ROOT for it, and so it is not an
    // importable directory even though the drive is mounted there.
    EXPECT_EQ(hv_vfs_import_stat("/"), HV_IMPORT_STAT_NO_EXIST);

    for (const char *name : {"/lib/long.py", "/empty.py"}) {
        hv_reader_t reader;
        hv_vfs_reader_new_file(&reader, qstr_from_str(name));
        std::string got;
        // The character is compared with the end marker at full width before it is narrowed to
        // char. The empty file gives the marker on the first call, so the loop body does not run.
        for (hv_unichar_t c; (c = reader.readbyte(reader.data)) != HV_READER_EOF;) got += (char)c;
        EXPECT_EQ(reader.readbyte(reader.data), HV_READER_EOF);  // the end for ever
        reader.close(reader.data);
        EXPECT_EQ(got, strcmp(name, "/empty.py") == 0 ? std::string() : text);
    }
    hv_reader_t reader;
    // The constructor raises before a reader exists, so `reader` holds nothing to read or close.
    EXPECT_EQ(raised_by([&] { hv_vfs_reader_new_file(&reader, qstr_from_str("/missing.py")); }), &hv_type_OSError);
}

}  // namespace
