// The damaged-volume exercise and its overlay disk, with the disk operations over it.
#include "tests/fuzz/fatfs_exercise.h"

#include <stdio.h>
#include <string.h>

#include <string>

#include "lib/fatfs/diskio.h"
#include "tests/unit/fatfs/fixed_disk_ioctl.h"

// Keeps a disk of 512-byte sectors as an unmodified base image plus a map of changed sectors, and
// offers it to the FAT engine through a table of callbacks. Engine calls come back with the `drv`
// pointer that `attach` stored, are checked against `sectors`, and end in `read`, which prefers
// the map, or `write`, which touches only the map. On top of this, `exercise_volume` mounts, walks
// and optionally changes a volume, passing every result through `check` into one report.
// `make_base_image` formats a blank overlay disk and flattens its changed sectors into an image.
void OverlayDisk::read(uint32_t sector, uint8_t *out) const {
    auto it = changed.find(sector);
    if (it != changed.end()) {
        memcpy(out, it->second.data(), 512);
        return;
    }
    uint64_t at = (uint64_t)sector * 512;
    memset(out, 0, 512);
    // The guard keeps `base_len - at` from wrapping. With `base_len` 700, sector 1 starts at 512,
    // so 188 bytes are copied and 324 stay zero.
    if (at < base_len) memcpy(out, base + at, std::min<uint64_t>(512, base_len - at));
}

void OverlayDisk::write(uint32_t sector, const uint8_t *in) { changed[sector].assign(in, in + 512); }

// Works sector by sector, reading each one back before overwriting part of it: 4 bytes at offset
// 510 become two at the end of sector 0 and two at the start of sector 1.
void OverlayDisk::patch(uint64_t offset, const uint8_t *bytes, size_t n) {
    while (n) {
        uint32_t s = (uint32_t)(offset / 512);
        if (s >= sectors) return;
        uint8_t buf[512];
        read(s, buf);
        size_t at = offset % 512, k = std::min<size_t>(n, 512 - at);
        memcpy(buf + at, bytes, k);
        write(s, buf);
        offset += k;
        bytes += k;
        n -= k;
    }
}

namespace {

DRESULT disk_read(void *drv, BYTE *buff, LBA_t sector, UINT count) {
    OverlayDisk *d = (OverlayDisk *)drv;
    if (!d) return RES_PARERR;
    // Summing in 64 bits keeps a 32-bit sector number near its maximum from wrapping past the
    // check; a transfer that overruns the end is refused before any sector is copied.
    if ((uint64_t)sector + count > d->sectors) return RES_ERROR;
    for (UINT i = 0; i < count; i++) d->read(sector + i, buff + 512 * i);
    return RES_OK;
}

DRESULT disk_write(void *drv, const BYTE *buff, LBA_t sector, UINT count) {
    OverlayDisk *d = (OverlayDisk *)drv;
    if (!d) return RES_PARERR;
    if ((uint64_t)sector + count > d->sectors) return RES_ERROR;
    for (UINT i = 0; i < count; i++) d->write(sector + i, buff + 512 * i);
    return RES_OK;
}

DRESULT disk_ioctl(void *drv, BYTE cmd, void *buff) {
    OverlayDisk *d = (OverlayDisk *)drv;
    if (!d) return RES_PARERR;
    return fixed_disk_ioctl(cmd, buff, d->sectors, 0);
}

// A fixed time and volume ID make repeated runs write the same bytes.
DWORD get_fattime(void *) { return 0x49218571; }
DWORD make_volid(void *) { return 0xF022F022; }

const FF_DISK_OPS overlay_disk_ops = {disk_read, disk_write, disk_ioctl, get_fattime, make_volid, nullptr, nullptr};

bool check(FRESULT r, ExerciseReport &rep) {
    // The cast also catches negative values. Ordinary errors are acceptable answers, and the flag
    // is never cleared once set.
    if ((unsigned)r > FR_INVALID_PARAMETER) rep.bad_result = true;
    return r == FR_OK;
}

void read_file(FATFS *fs, const std::string &path, ExerciseReport &rep) {
    FIL f;
    if (!check(f_open(fs, &f, path.c_str(), FA_READ), rep)) return;
    static uint8_t buf[4096];
    UINT br = 1;
    size_t total = 0;
    // A damaged size or cluster chain could go on far too long, so reading stops after 256 KiB,
    // which is 64 full buffers.
    while (br && total < (256u << 10)) {
        if (!check(f_read(&f, buf, sizeof buf, &br), rep)) break;
        total += br;
    }
    check(f_lseek(&f, f_size(&f) / 2), rep);
    check(f_read(&f, buf, 100, &br), rep);
    // The first element tells the engine how many entries the table has. A file too fragmented to
    // fit makes the link map call fail, and the fast seek is skipped.
    DWORD tbl[16] = {16};
    f.cltbl = tbl;
    if (check(f_lseek(&f, CREATE_LINKMAP), rep)) {
        check(f_lseek(&f, f_size(&f) / 3), rep);
        check(f_read(&f, buf, 1000, &br), rep);
    }
    f.cltbl = nullptr;
    check(f_close(&f), rep);
    rep.files_read++;
}

// Lists a directory and everything below it, with bounds on depth and entries (a damaged
// directory may lead back to an ancestor).
void walk(FATFS *fs, const std::string &dir, int depth, int &budget, ExerciseReport &rep) {
    FF_DIR d;
    if (!check(f_opendir(fs, &d, dir.empty() ? "/" : dir.c_str()), rep)) return;
    rep.dirs_listed++;
    // Entries are gathered and the directory closed before descending, because nested calls reuse
    // the static `fi`.
    std::vector<std::pair<std::string, bool>> entries;
    static FILINFO fi;
    // The budget is shared by the whole recursion, and the read that finds the end counts too: a
    // directory of three entries costs four.
    while (budget-- > 0) {
        if (!check(f_readdir(&d, &fi), rep) || !fi.fname[0]) break;
        entries.push_back({fi.fname, (fi.fattrib & AM_DIR) != 0});
    }
    check(f_closedir(&d), rep);
    for (auto &[name, is_dir] : entries) {
        std::string path = dir + "/" + name;
        FILINFO st;
        check(f_stat(fs, path.c_str(), &st), rep);
        if (is_dir) {
            // The root is depth 0, so at most seven levels are listed.
            if (depth < 6) walk(fs, path, depth + 1, budget, rep);
        } else if (budget > 0) {
            read_file(fs, path, rep);
        }
    }
}

}  // namespace

void OverlayDisk::attach(FATFS &fs) {
    fs.disk = &overlay_disk_ops;
    fs.drv = this;
}

ExerciseReport exercise_volume(OverlayDisk &disk, BYTE part, bool writes) {
    ExerciseReport rep;
    static FATFS fs;
    // Clears what the previous run left in the static object; it must come before `attach`, whose
    // pointers it would erase.
    memset(&fs, 0, sizeof fs);
    disk.attach(fs);
    fs.part = part;
    rep.mount = f_mount(&fs);
    check(rep.mount, rep);
    if (rep.mount != FR_OK) return rep;
    int budget = 300;
    walk(&fs, "", 0, budget, rep);
    DWORD nfree;
    char label[34];
    DWORD vsn;
    check(f_getfree(&fs, &nfree), rep);
    check(f_getlabel(&fs, label, &vsn), rep);
    if (!writes) return rep;
    FIL f;
    UINT bw;
    static uint8_t data[3000];
    for (size_t i = 0; i < sizeof data; i++) data[i] = (uint8_t)i;
    if (check(f_open(&fs, &f, "/fuzz new file.txt", FA_WRITE | FA_CREATE_ALWAYS), rep)) {
        check(f_write(&f, data, sizeof data, &bw), rep);
        check(f_close(&f), rep);
    }
    check(f_mkdir(&fs, "/fuzz dir"), rep);
    check(f_rename(&fs, "/fuzz new file.txt", "/fuzz dir/moved.txt"), rep);
    check(f_chdir(&fs, "/fuzz dir"), rep);
    if (check(f_open(&fs, &f, "moved.txt", FA_WRITE | FA_OPEN_APPEND | FA_READ), rep)) {
        check(f_write(&f, data, 700, &bw), rep);
        check(f_lseek(&f, 10), rep);
        // Cuts the file from 3700 bytes to 10 when the earlier steps succeeded.
        check(f_truncate(&f), rep);
        check(f_close(&f), rep);
    }
    // The engine refuses to remove the current directory, and the file must go before its
    // directory.
    check(f_chdir(&fs, "/"), rep);
    check(f_setlabel(&fs, "FUZZ"), rep);
    check(f_unlink(&fs, "/fuzz dir/moved.txt"), rep);
    check(f_unlink(&fs, "/fuzz dir"), rep);
    budget = 300;
    walk(&fs, "", 0, budget, rep);
    check(f_getfree(&fs, &nfree), rep);
    check(f_umount(&fs), rep);
    return rep;
}

bool make_base_image(BYTE type, std::vector<uint8_t> &out) {
    struct Shape {
        BYTE type;
        uint32_t sectors;
        BYTE opt;
    };
    // The sector counts must agree with `base_sectors` in the fuzz target, since the image itself
    // is cut short.
    static const Shape shapes[] = {
        {FS_FAT12, 200, FM_FAT}, {FS_FAT16, 8400, FM_FAT}, {FS_FAT32, 68000, FM_FAT32}, {FS_EXFAT, 4096, FM_EXFAT}};
    const Shape *sh = nullptr;
    for (const Shape &s : shapes) {
        if (s.type == type) sh = &s;
    }
    if (!sh) return false;
    OverlayDisk d;
    d.sectors = sh->sectors;
    static FATFS fs;
    memset(&fs, 0, sizeof fs);
    d.attach(fs);
    BYTE work[512];
    // The engine chooses between FAT12 and FAT16 by volume size, so the mounted type is compared
    // with the requested one.
    if (f_mkfs(&fs, sh->opt, 0, work, sizeof work) != FR_OK || f_mount(&fs) != FR_OK || fs.fs_type != type)
        return false;
    f_setlabel(&fs, "BASE");
    f_mkdir(&fs, "/dir one");
    f_mkdir(&fs, "/dir one/sub");
    const char *names[] = {"/a.txt", "/A long name.text", "/dir one/b.bin", "/dir one/sub/deep file name.dat", "/c"};
    for (int i = 0; i < 5; i++) {
        FIL f;
        UINT bw;
        std::vector<uint8_t> data((size_t)(i * 1500 + 10), (uint8_t)(i + 1));
        if (f_open(&fs, &f, names[i], FA_WRITE | FA_CREATE_ALWAYS) != FR_OK) return false;
        f_write(&f, data.data(), (UINT)data.size(), &bw);
        f_close(&f);
    }
    // Forty entries need more than one sector of directory records.
    for (int i = 0; i < 40; i++) {
        FIL f;
        char n[40];
        snprintf(n, sizeof n, "/dir one/entry %d.txt", i);
        if (f_open(&fs, &f, n, FA_WRITE | FA_CREATE_ALWAYS) == FR_OK) f_close(&f);
    }
    f_umount(&fs);
    // Keep the image up to the end of the last written sector; the rest reads as zeros.
    uint32_t last = d.changed.empty() ? 0 : d.changed.rbegin()->first + 1;
    // The map is ordered, so its last key is the highest sector: 99 gives 100 sectors, or 51200
    // bytes.
    out.assign((size_t)last * 512, 0);
    for (auto &[s, data] : d.changed) memcpy(out.data() + (size_t)s * 512, data.data(), 512);
    return true;
}
