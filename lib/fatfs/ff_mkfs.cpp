// Formatting (f_mkfs): chooses the FAT type and cluster size for the volume size (rules in README.md)
// and writes an empty volume. The boot sector is written last, so an interrupted format does not
// leave something that looks like a volume.
#include "lib/fatfs/ff_internal.h"

using namespace ff;

namespace {

// Carries what the format steps share. buf is the caller's work area: zero_fill uses all of it,
// the other steps use its first sector to build one sector at a time, so each step overwrites what
// the last one left there.
struct Writer {
    FATFS *fs;
    BYTE *buf;
    UINT nsect;  // sectors that fit in buf
};

FRESULT wr(Writer &w, const BYTE *data, LBA_t sect, UINT n) {
    return disk_write(w.fs, data, sect, n) == RES_OK ? FR_OK : FR_DISK_ERR;
}

// Zero-fills n sectors from sect.
FRESULT zero_fill(Writer &w, LBA_t sect, DWORD n) {
    // Cleared once, then written repeatedly, up to nsect sectors per call. The loop needs nsect to
    // be at least 1, or n would never shrink; f_mkfs_unlocked ensures this by refusing a work area
    // below one sector.
    memset(w.buf, 0, (size_t)w.nsect * SS);
    while (n) {
        UINT k = n > w.nsect ? w.nsect : (UINT)n;
        FRESULT res = wr(w, w.buf, sect, k);
        if (res != FR_OK) return res;
        sect += k;
        n -= k;
    }
    return FR_OK;
}

// Cluster size in sectors for FAT12/16 by volume size (sectors).
UINT fat16_cluster(DWORD sz) {
    // Only a starting point: the caller doubles the size until layout_fat accepts. A volume of
    // 1048575 sectors starts at 16, which gives 65517 clusters, too many for FAT16, and ends at 32
    // with 32762.
    if (sz < 0x10000) return 1;    // < 32 MiB: 512 bytes
    if (sz < 0x20000) return 2;    // < 64 MiB
    if (sz < 0x40000) return 4;    // < 128 MiB
    if (sz < 0x80000) return 8;    // < 256 MiB
    if (sz < 0x100000) return 16;  // < 512 MiB
    if (sz < 0x200000) return 32;  // < 1 GiB
    return 64;
}

UINT fat32_cluster(DWORD sz) {
    // Also a first try, but here the caller halves it, because FAT32 fails on too few clusters
    // rather than too many.
    if (sz < 0x1000000) return 8;   // < 8 GiB: 4 KiB
    if (sz < 0x2000000) return 16;  // < 16 GiB
    if (sz < 0x4000000) return 32;  // < 32 GiB
    return 64;
}

UINT exfat_cluster(DWORD sz) {
    if (sz < 0x80000) return 8;     // < 256 MiB: 4 KiB
    if (sz < 0x4000000) return 64;  // < 32 GiB: 32 KiB
    return 256;                     // 128 KiB
}

// Filled by layout_fat and meaningful only when that returned true; a failed attempt leaves
// partial values behind.
struct FatLayout {
    BYTE fmt;
    UINT pau;  // sectors per cluster
    UINT n_rsv;
    UINT n_root;  // root entries (FAT12/16)
    DWORD sz_fat;
    DWORD b_data;  // first data sector, relative to the volume
    DWORD n_clst;
};

// Lays out a FAT12/16 (fmt 0 = pick by cluster count) or FAT32 volume; false if it does not fit.
bool layout_fat(DWORD sz_vol, UINT pau, bool fat32, FatLayout &l) {
    l.pau = pau;
    l.n_rsv = fat32 ? 32 : 1;
    l.n_root = fat32 ? 0 : 512;
    DWORD sz_dir = l.n_root * 32 / SS;
    // Ignores the reserved area, FAT and root directory, so it is an upper bound on the cluster
    // count. The FAT sized from it may be slightly large but never too small.
    DWORD n = sz_vol / pau;
    for (int pass = 0; pass < 2; pass++) {
        QWORD fat_bytes;
        if (fat32)
            fat_bytes = ((QWORD)n + 2) * 4;
        else if (pass == 0)
            fat_bytes = ((QWORD)n + 2) * 2;
        else
            fat_bytes = (((QWORD)n + 2) * 3 + 1) / 2;
        l.sz_fat = (DWORD)((fat_bytes + SS - 1) / SS);
        l.b_data = l.n_rsv + l.sz_fat + sz_dir;
        if (fat32 && pau > 1) l.b_data = (l.b_data + pau - 1) / pau * pau;  // clusters on cluster boundaries
        // Demands room for more than 16 clusters, and also keeps the subtraction below from
        // wrapping around.
        if (l.b_data + pau * 16 >= sz_vol) return false;
        l.n_clst = (sz_vol - l.b_data) / pau;
        if (fat32) {
            l.fmt = FS_FAT32;
            // Clusters are numbered from 2, so the highest number is n_clst + 1. The upper limit
            // keeps it at 0x0FFFFFF6, just under the bad-cluster mark 0x0FFFFFF7.
            return l.n_clst >= 65525 + 16 && l.n_clst <= 0x0FFFFFF5;
        }
        if (pass == 0) {
            // Drivers tell the FAT types apart by cluster count alone, with borders at 4085 and
            // 65525. Staying 16 clusters away from both means a reader that counts slightly
            // differently still sees the same type.
            if (l.n_clst >= 4085 + 16 && l.n_clst < 65525 - 16) {
                l.fmt = FS_FAT16;
                return true;
            }
            // Too many clusters for 16-bit entries. Too few falls through to the second pass,
            // which recomputes the layout with 12-bit entries.
            if (l.n_clst >= 65525 - 16) return false;
        } else {
            // The smaller FAT can raise the count, so it is tested again. Counts from 4069 up are
            // refused here, and the caller's next, larger cluster size brings them down.
            if (l.n_clst < 4085 - 16) {
                l.fmt = FS_FAT12;
                return true;
            }
            return false;
        }
    }
    return false;
}

FRESULT format_fat(Writer &w, LBA_t b_vol, DWORD sz_vol, const FatLayout &l) {
    FATFS *fs = w.fs;
    BYTE *buf = w.buf;
    FRESULT res;
    // Reserved area, FAT and root directory (FAT32: its first cluster) start out zero.
    DWORD zero_to = l.b_data + (l.fmt == FS_FAT32 ? l.pau : 0);
    // This also wipes the volume's old boot sector, so the previous volume is gone from the first
    // write on.
    if ((res = zero_fill(w, b_vol, zero_to)) != FR_OK) return res;
    memset(buf, 0, SS);
    // The first two FAT entries are reserved: entry 0 holds the media byte 0xF8 padded with ones,
    // entry 1 is all ones. In FAT12 the two share three bytes, 0xFF8 and 0xFFF.
    if (l.fmt == FS_FAT12) {
        buf[0] = 0xF8;
        buf[1] = 0xFF;
        buf[2] = 0xFF;
    } else if (l.fmt == FS_FAT16)
        st_dword(buf, 0xFFFFFFF8);
    else {
        st_dword(buf, 0x0FFFFFF8);
        st_dword(buf + 4, 0x0FFFFFFF);
        // Entry 2 is an end-of-chain mark: the root directory is a chain of one cluster, cluster
        // 2.
        st_dword(buf + 8, 0x0FFFFFFF);
    }
    if ((res = wr(w, buf, b_vol + l.n_rsv, 1)) != FR_OK) return res;
    // Boot sector.
    memset(buf, 0, SS);
    static const BYTE jmp16[3] = {0xEB, 0x3C, 0x90}, jmp32[3] = {0xEB, 0x58, 0x90};
    memcpy(buf, l.fmt == FS_FAT32 ? jmp32 : jmp16, 3);
    memcpy(buf + 3, "MSDOS5.0", 8);
    st_word(buf + 11, SS);
    buf[13] = (BYTE)l.pau;
    st_word(buf + 14, (WORD)l.n_rsv);
    // One FAT only, which is why the FAT sector above is written just once.
    buf[16] = 1;
    st_word(buf + 17, (WORD)l.n_root);
    // The size goes in the 16-bit field or the 32-bit one, and the unused field stays zero. FAT32
    // always takes the second, since it needs at least 65541 clusters.
    if (sz_vol < 0x10000)
        st_word(buf + 19, (WORD)sz_vol);
    else
        st_dword(buf + 32, sz_vol);
    // Must equal the low byte of FAT entry 0.
    buf[21] = 0xF8;
    st_word(buf + 24, 63);
    st_word(buf + 26, 255);
    st_dword(buf + 28, b_vol);
    DWORD vsn = make_volid(fs);
    if (l.fmt == FS_FAT32) {
        // The 16-bit FAT size at offset 22 stays zero, which sends readers to this 32-bit field.
        st_dword(buf + 36, l.sz_fat);
        st_dword(buf + 44, 2);
        // The information sector is at 1 and the backup boot sector at 6; both must match the
        // sectors written below.
        st_word(buf + 48, 1);
        st_word(buf + 50, 6);
        buf[64] = 0x80;
        buf[66] = 0x29;
        st_dword(buf + 67, vsn);
        memcpy(buf + 71, "NO NAME    FAT32   ", 19);
    } else {
        // The cast loses nothing: a FAT12/16 table is at most a few hundred sectors.
        st_word(buf + 22, (WORD)l.sz_fat);
        buf[36] = 0x80;
        buf[38] = 0x29;
        st_dword(buf + 39, vsn);
        memcpy(buf + 43, l.fmt == FS_FAT12 ? "NO NAME    FAT12   " : "NO NAME    FAT16   ", 19);
    }
    st_word(buf + 510, 0xAA55);
    if (l.fmt == FS_FAT32) {
        if ((res = wr(w, buf, b_vol + 6, 1)) != FR_OK) return res;
        // A separate buffer, because buf must keep the finished boot sector for the final write.
        BYTE fsi[SS];
        memset(fsi, 0, SS);
        st_dword(fsi, 0x41615252);
        st_dword(fsi + 484, 0x61417272);
        // All clusters are free except the one the root directory holds.
        st_dword(fsi + 488, l.n_clst - 1);
        st_dword(fsi + 492, 2);
        st_dword(fsi + 508, 0xAA550000);
        if ((res = wr(w, fsi, b_vol + 7, 1)) != FR_OK) return res;
        if ((res = wr(w, fsi, b_vol + 1, 1)) != FR_OK) return res;
    }
    (void)fs;
    return wr(w, buf, b_vol, 1);
}

// The exFAT boot sector (main and backup are the same).
void fill_xboot(BYTE *buf, LBA_t b_vol, DWORD sz_vol, DWORD b_fat, DWORD sz_fat, DWORD b_data, DWORD n_clst,
    DWORD cl_root, DWORD vsn, UINT pau) {
    memset(buf, 0, SS);
    buf[0] = 0xEB;
    buf[1] = 0x76;
    buf[2] = 0x90;
    memcpy(buf + 3, "EXFAT   ", 8);
    // The volume's start is counted from the start of the disk; the FAT and cluster heap positions
    // below are relative to the volume.
    st_qword(buf + 64, b_vol);
    st_qword(buf + 72, sz_vol);
    st_dword(buf + 80, b_fat);
    st_dword(buf + 84, sz_fat);
    st_dword(buf + 88, b_data);
    st_dword(buf + 92, n_clst);
    st_dword(buf + 96, cl_root);
    st_dword(buf + 100, vsn);
    st_word(buf + 104, 0x100);
    // Sector and cluster sizes are stored as powers of two: 9 stands for 512 bytes, and 64 sectors
    // per cluster gives a shift of 6. The loop is exact only because pau is a power of two.
    buf[108] = 9;
    BYTE shift = 0;
    while ((1u << shift) < pau) shift++;
    buf[109] = shift;
    buf[110] = 1;
    buf[111] = 0x80;
    buf[112] = 0xFF;
    // Fills the boot code area up to the signature with x86 halt instructions.
    memset(buf + 120, 0xF4, 390);
    st_word(buf + 510, 0xAA55);
}

FRESULT format_exfat(Writer &w, LBA_t b_vol, DWORD sz_vol, UINT pau) {
    BYTE *buf = w.buf;
    FRESULT res;
    const DWORD b_fat = 32;
    DWORD n_clst = (sz_vol - b_fat) / pau, sz_fat = 0, b_data = 0;
    // FAT size and cluster count depend on each other, so they are recomputed in turn. With 262144
    // sectors and pau 8, the count starts at 32764, giving a 256-sector FAT, a heap at 288 and
    // 32732 clusters; the next rounds change nothing.
    for (int i = 0; i < 4; i++) {
        sz_fat = (DWORD)((((QWORD)n_clst + 2) * 4 + SS - 1) / SS);
        b_data = (b_fat + sz_fat + pau - 1) / pau * pau;
        if (b_data >= sz_vol) return FR_MKFS_ABORTED;
        n_clst = (sz_vol - b_data) / pau;
    }
    if (n_clst < 16 || n_clst > 0x7FFFFFFD) return FR_MKFS_ABORTED;
    DWORD cbytes = pau * SS;
    // One bit per cluster, rounded up to bytes: 32732 clusters take 4092 bytes, which fit one 4
    // KiB cluster.
    DWORD sz_bit = (n_clst + 7) / 8;
    DWORD ncl_bit = (sz_bit + cbytes - 1) / cbytes;
    // Up-case table (compressed), built in the work area after the first sector.
    static WCHAR upcase[640];
    UINT n_up = make_upcase_table(upcase, sizeof upcase / sizeof upcase[0]);
    if (n_up == 0) return FR_MKFS_ABORTED;
    DWORD sz_up = n_up * 2;
    DWORD ncl_up = (sz_up + cbytes - 1) / cbytes;
    // The three structures sit back to back from cluster 2, the first cluster of the heap. The FAT
    // chains and the bitmap below rely on this.
    DWORD cl_bit = 2, cl_up = cl_bit + ncl_bit, cl_root = cl_up + ncl_up;
    DWORD used = ncl_bit + ncl_up + 1;
    // Leaves at least one cluster free. This is the last check before writing starts; after it
    // only a disk error stops the format.
    if (used >= n_clst) return FR_MKFS_ABORTED;
    DWORD up_sum = 0;
    // Rotates right and adds each byte, low byte first, as st_word later lays the table out. Only
    // the n_up entries count, not the padding of the last cluster.
    for (UINT i = 0; i < n_up; i++) {
        for (int k = 0; k < 2; k++) {
            BYTE b = (BYTE)(upcase[i] >> (8 * k));
            up_sum = ((up_sum & 1) ? 0x80000000u : 0) + (up_sum >> 1) + b;
        }
    }
    LBA_t heap = b_vol + b_data;
    auto csect = [&](DWORD c) { return heap + (c - 2) * pau; };
    // FAT: media entries, then the chains of the bitmap, up-case table and root directory.
    if ((res = zero_fill(w, b_vol + b_fat, sz_fat)) != FR_OK) return res;
    {
        DWORD ent = 0;
        LBA_t sect = b_vol + b_fat;
        memset(buf, 0, SS);
        // Collects entries in buf and writes a sector after every 128th. Entries must therefore
        // come in ascending order without gaps.
        auto put = [&](DWORD v) -> FRESULT {
            st_dword(buf + ent % (SS / 4) * 4, v);
            ent++;
            if (ent % (SS / 4) == 0) {
                FRESULT r = wr(w, buf, sect++, 1);
                memset(buf, 0, SS);
                return r;
            }
            return FR_OK;
        };
        res = put(0xFFFFFFF8);
        if (res == FR_OK) res = put(0xFFFFFFFF);
        DWORD runs[3][2] = {{cl_bit, ncl_bit}, {cl_up, ncl_up}, {cl_root, 1}};
        for (auto &r : runs) {
            // Each entry points to the next cluster and the last gets the end mark. A
            // three-cluster bitmap gives 2 to 3, 3 to 4, and 4 the end. After a failed write the
            // remaining entries are skipped.
            for (DWORD i = 0; i < r[1] && res == FR_OK; i++) res = put(i + 1 < r[1] ? r[0] + i + 1 : 0xFFFFFFFF);
        }
        // Writes the last, partly filled sector; a full one has already gone out in put.
        if (res == FR_OK && ent % (SS / 4)) res = wr(w, buf, sect, 1);
        if (res != FR_OK) return res;
    }
    // Allocation bitmap.
    if ((res = zero_fill(w, csect(cl_bit), ncl_bit * pau)) != FR_OK) return res;
    // Bit 0 stands for cluster 2, so the first `used` bits are exactly the clusters taken. With
    // one cluster each, used is 3 and the first byte is 0x07.
    for (DWORD s = 0; s * SS * 8 < used; s++) {
        memset(buf, 0, SS);
        for (DWORD b = s * SS * 8; b < used && b < (s + 1) * SS * 8; b++) buf[b / 8 % SS] |= (BYTE)(1 << (b % 8));
        if ((res = wr(w, buf, csect(cl_bit) + s, 1)) != FR_OK) return res;
    }
    // Up-case table.
    for (DWORD s = 0; s < ncl_up * pau; s++) {
        memset(buf, 0, SS);
        for (UINT k = 0; k < SS / 2; k++) {
            DWORD i = s * (SS / 2) + k;
            if (i < n_up) st_word(buf + 2 * k, upcase[i]);
        }
        if ((res = wr(w, buf, csect(cl_up) + s, 1)) != FR_OK) return res;
    }
    // Root directory: empty label, bitmap, up-case table.
    if ((res = zero_fill(w, csect(cl_root), pau)) != FR_OK) return res;
    memset(buf, 0, SS);
    // Three 32-byte entries with the types ET_VLABEL, ET_BITMAP and ET_UPCASE. The zero type byte
    // after them ends the directory.
    buf[0] = 0x83;
    buf[32] = 0x81;
    st_dword(buf + 32 + 20, cl_bit);
    st_qword(buf + 32 + 24, sz_bit);
    buf[64] = 0x82;
    st_dword(buf + 64 + 4, up_sum);
    st_dword(buf + 64 + 20, cl_up);
    st_qword(buf + 64 + 24, sz_up);
    if ((res = wr(w, buf, csect(cl_root), 1)) != FR_OK) return res;
    // Boot region, main and backup: boot sector, 8 extended boot sectors, OEM, reserved, checksum.
    DWORD vsn = make_volid(w.fs);
    for (int copy = 1; copy >= 0; copy--) {
        LBA_t base = b_vol + copy * 12;
        DWORD sum = 0;
        for (UINT s = 0; s < 11; s++) {
            memset(buf, 0, SS);
            if (s == 0) {
                fill_xboot(buf, b_vol, sz_vol, b_fat, sz_fat, b_data, n_clst, cl_root, vsn, pau);
            } else if (s <= 8) {
                st_dword(buf + SS - 4, 0xAA550000);
            }
            // The sum runs over sectors 0 to 10 in order, including the boot sector, which is
            // built here only to be summed.
            sum = xboot_sum_add(sum, buf, s);
            if (s == 0) continue;  // the boot sector itself is written after the checksum
            if ((res = wr(w, buf, base + s, 1)) != FR_OK) return res;
        }
        // The twelfth sector repeats the 32-bit sum 128 times.
        for (UINT k = 0; k < SS; k += 4) st_dword(buf + k, sum);
        if ((res = wr(w, buf, base + 11, 1)) != FR_OK) return res;
    }
    // The boot sectors, backup first.
    for (int copy = 1; copy >= 0; copy--) {
        // Must get the same arguments as above, since the checksum already on disk covers these
        // bytes.
        fill_xboot(buf, b_vol, sz_vol, b_fat, sz_fat, b_data, n_clst, cl_root, vsn, pau);
        if ((res = wr(w, buf, b_vol + copy * 12, 1)) != FR_OK) return res;
    }
    return FR_OK;
}

}  // namespace

static FRESULT f_mkfs_unlocked(FATFS *fs, BYTE opt, DWORD au, void *work, UINT len) {
    if (!fs) return FR_INVALID_OBJECT;
    if (!work || len < SS) return FR_NOT_ENOUGH_CORE;
    // The mounted state is dropped before the remaining checks, so a format refused below still
    // leaves the volume unmounted. Clearing wflag discards a pending window write that would
    // otherwise land on the new volume.
    fs->fs_type = 0;
    fs->id++;
    fs->wflag = 0;
    fs->winsect = 0xFFFFFFFF;
    if (!fs->disk) return FR_INVALID_DRIVE;
    DSTATUS st = 0;
    if (disk_ioctl(fs, IOCTL_INIT, &st) != RES_OK || (st & STA_NOINIT)) return FR_NOT_READY;
    if (st & STA_PROTECT) return FR_WRITE_PROTECTED;
    if (!(opt & FM_ANY)) opt |= FM_ANY;
    // Zero passes and means the size is chosen by volume size. Otherwise au must be a power of two
    // from 512 bytes to 16 MiB.
    if (au & (au - 1)) return FR_INVALID_PARAMETER;
    UINT pau = au / SS;
    if (au && (pau == 0 || pau > 0x8000)) return FR_INVALID_PARAMETER;
    Writer w{fs, (BYTE *)work, len / SS};
    DWORD n_dev = 0;
    if (disk_ioctl(fs, GET_SECTOR_COUNT, &n_dev) != RES_OK) return FR_DISK_ERR;
    LBA_t b_vol = 0;
    DWORD sz_vol = n_dev;
    // Zero means the whole device; 1 to 4 select an entry of the partition table in sector 0, so
    // part 2 is read at offset 462.
    if (fs->part) {
        if (fs->part > 4) return FR_INVALID_DRIVE;
        if (disk_read(fs, w.buf, 0, 1) != RES_OK) return FR_DISK_ERR;
        const BYTE *pe = w.buf + 446 + 16 * (fs->part - 1);
        if (ld_word(w.buf + 510) != 0xAA55 || pe[4] == 0) return FR_MKFS_ABORTED;
        b_vol = ld_dword(pe + 8);
        sz_vol = ld_dword(pe + 12);
        if (b_vol == 0 || b_vol >= n_dev) return FR_MKFS_ABORTED;
        // Clips a partition that runs past the device. Subtracting, with b_vol already known to be
        // below n_dev, avoids the overflow that adding start and size could cause.
        if (sz_vol > n_dev - b_vol) sz_vol = n_dev - b_vol;
    }
    if (sz_vol < 128) return FR_MKFS_ABORTED;
    // The type: exFAT from 32 GiB, FAT32 from 512 MiB, else FAT12/16; or the only one allowed.
    BYTE want;
    // With all types allowed, 100 MiB gives FAT12/16, 1 GiB FAT32 and 64 GiB exFAT. FS_FAT16 here
    // stands for both small types; layout_fat settles which.
    if ((opt & FM_EXFAT) && ((opt & FM_ANY) == FM_EXFAT || sz_vol >= 0x4000000))
        want = FS_EXFAT;
    else if ((opt & FM_FAT32) && (!(opt & FM_FAT) || sz_vol >= 0x100000))
        want = FS_FAT32;
    else if (opt & FM_FAT)
        want = FS_FAT16;
    else
        return FR_MKFS_ABORTED;
    if (want == FS_EXFAT) {
        if (sz_vol < 0x800) return FR_MKFS_ABORTED;  // 1 MiB at least
        return format_exfat(w, b_vol, sz_vol, pau ? pau : exfat_cluster(sz_vol));
    }
    FatLayout l;
    bool ok = false;
    if (want == FS_FAT32) {
        if (pau) {
            ok = layout_fat(sz_vol, pau, true, l);
        } else {
            // Smaller clusters raise the count. For 300000 sectors with only FAT32 allowed, 8
            // gives too few clusters, while 4 gives 74845 and is taken.
            for (UINT p = fat32_cluster(sz_vol); p >= 1 && !ok; p /= 2) ok = layout_fat(sz_vol, p, true, l);
        }
        if (!ok && !pau && (opt & FM_FAT)) want = FS_FAT16;  // too small for FAT32
    }
    if (!ok && want == FS_FAT16) {
        if (pau) {
            ok = layout_fat(sz_vol, pau, false, l);
        } else {
            for (UINT p = fat16_cluster(sz_vol); p <= 128 && !ok; p *= 2) ok = layout_fat(sz_vol, p, false, l);
        }
    }
    if (!ok) return FR_MKFS_ABORTED;
    return format_fat(w, b_vol, sz_vol, l);
}

// The calls: each holds its volume for its whole run.
FRESULT f_mkfs(FATFS *fs, BYTE opt, DWORD au, void *work, UINT len) {
    // The first fs selects the lock, the second is the call's own argument. A null fs takes no
    // lock and comes back as FR_INVALID_OBJECT.
    return ff::locked(fs, f_mkfs_unlocked, fs, opt, au, work, len);
}
