// The FAT engine: volumes, cluster chains and directories on FAT12/16/32 and exFAT, and the volume
// calls; the file and directory calls are in ff_file.cpp.
//
// Invariants:
// - `win` holds sector `winsect` of the disk (0xFFFFFFFF = nothing); `wflag` set means `win` is newer
//   than the disk and must be written before another sector is read into it. Writes of FAT sectors go
//   to every FAT copy.
// - Directory entries of one name are written so that an interrupted update leaves a valid directory:
//   a new entry's short-name entry is written before its long-name entries, a removed entry's
//   long-name entries are cleared before its short-name entry.
// - Cluster numbers read from the disk are checked against [2, n_fatent) before use, and every chain
//   walk is bounded, so a damaged volume gives FR_INT_ERR instead of a hang or a stray access.
#include "lib/fatfs/ff_internal.h"

namespace ff {

// ---------------------------------------------------------------------------------------------
// Window

FRESULT sync_window(FATFS *fs) {
    // An unchanged window needs no write. If the write below fails, wflag stays set, so the change
    // is kept and a later call tries it again.
    if (!fs->wflag) return FR_OK;
    LBA_t s = fs->winsect;
    if (disk_write(fs, fs->win, s, 1) != RES_OK) return FR_DISK_ERR;
    fs->wflag = 0;
    // The subtraction is unsigned, so one comparison tests both ends of the first FAT. With
    // fatbase 32 and fsize 100, sector 40 gives 8 and is also written to sector 140, while sector
    // 10 wraps to a huge number and is written once.
    if (fs->fs_type != FS_EXFAT && fs->n_fats == 2 && s - fs->fatbase < fs->fsize) {
        if (disk_write(fs, fs->win, s + fs->fsize, 1) != RES_OK) return FR_DISK_ERR;
    }
    return FR_OK;
}

FRESULT move_window(FATFS *fs, LBA_t sect) {
    if (sect == fs->winsect) return FR_OK;
    // The old sector has to go out before the buffer is reused; if that fails, the window keeps
    // it. Pointers into `win`, such as a directory's `dir`, mean something only while their own
    // sector is loaded, so callers move the window before they use them.
    FRESULT res = sync_window(fs);
    if (res != FR_OK) return res;
    if (disk_read(fs, fs->win, sect, 1) != RES_OK) {
        // A failed read may have filled part of the buffer. Marking the window empty stops a later
        // request for the old sector from being answered with the mixed contents.
        fs->winsect = 0xFFFFFFFF;
        return FR_DISK_ERR;
    }
    fs->winsect = sect;
    return FR_OK;
}

FRESULT sync_fs(FATFS *fs) {
    FRESULT res = sync_window(fs);
    if (res != FR_OK) return res;
    // The comparison is with exactly 1 on purpose. Mounting sets 0x80 when the volume has no
    // usable information sector, and a change of the free count then gives 0x81, so nothing is
    // written. With a usable sector the flag goes from 0 to 1 and back to 0 here.
    if (fs->fs_type == FS_FAT32 && fs->fsi_flag == 1) {
        memset(fs->win, 0, SS);
        st_dword(fs->win + 0, 0x41615252);
        st_dword(fs->win + 484, 0x61417272);
        st_dword(fs->win + 488, fs->free_clst);
        st_dword(fs->win + 492, fs->last_clst);
        st_dword(fs->win + 508, 0xAA550000);
        // The window now holds this sector in place of the previous one. With the old number left
        // in place, move_window would hand out these bytes as a FAT or directory sector.
        fs->winsect = fs->volbase + 1;
        if (disk_write(fs, fs->win, fs->winsect, 1) != RES_OK) return FR_DISK_ERR;
        fs->fsi_flag = 0;
    }
    // Comes last, so that the device finishes the writes made above as well.
    if (disk_ioctl(fs, CTRL_SYNC, nullptr) != RES_OK) return FR_DISK_ERR;
    return FR_OK;
}

// ---------------------------------------------------------------------------------------------
// Clusters and the FAT

LBA_t clst2sect(FATFS *fs, DWORD clst) {
    // Data clusters are numbered from 2. Clusters 0 and 1 wrap to huge numbers and fail the same
    // range check as those past the end. With database 1000 and csize 8, cluster 5 starts at 1000
    // + 3 * 8 = 1024. The answer 0 can mean "invalid" because no data cluster starts at sector 0.
    clst -= 2;
    if (clst >= fs->n_fatent - 2) return 0;
    return fs->database + (LBA_t)fs->csize * clst;
}


// Next cluster of `clst` in obj's chain: 0xFFFFFFFF disk error, 0 or 1 broken chain (1 also for a
// cluster number out of range), a value >= n_fatent for the end of the chain.
DWORD get_fat(FFOBJID *obj, DWORD clst) {
    FATFS *fs = obj->fs;
    if (clst < 2 || clst >= fs->n_fatent) return 1;
    UINT bc;
    switch (fs->fs_type) {
        case FS_FAT12: {
            // A FAT12 entry takes one and a half bytes, so two neighbours share a byte. Cluster 5
            // starts at byte 7 and uses its high half and all of byte 8. Cluster 341 starts at
            // byte 511 and goes on in the next sector, which is why the window is moved a second
            // time for the second byte.
            bc = clst + clst / 2;
            if (move_window(fs, fs->fatbase + bc / SS) != FR_OK) return 0xFFFFFFFF;
            UINT w = fs->win[bc % SS];
            bc++;
            if (move_window(fs, fs->fatbase + bc / SS) != FR_OK) return 0xFFFFFFFF;
            w |= fs->win[bc % SS] << 8;
            return (clst & 1) ? w >> 4 : (w & 0xFFF);
        }
        case FS_FAT16:
            if (move_window(fs, fs->fatbase + clst / (SS / 2)) != FR_OK) return 0xFFFFFFFF;
            return ld_word(fs->win + clst * 2 % SS);
        case FS_FAT32:
            if (move_window(fs, fs->fatbase + clst / (SS / 4)) != FR_OK) return 0xFFFFFFFF;
            // The top four bits of a FAT32 entry are not part of the cluster number. Masking them
            // also keeps an end mark apart from 0xFFFFFFFF, which means a disk error to the
            // callers.
            return ld_dword(fs->win + clst * 4 % SS) & 0x0FFFFFFF;
        case FS_EXFAT:
            if (obj->stat == 2 && obj->objsize) {
                // Contiguous object: the FAT is not used for it.
                DWORD last = (DWORD)((obj->objsize - 1) / clust_bytes(fs));
                // With 4096-byte clusters, an object of 10000 bytes has `last` = 9999 / 4096 = 2.
                // If it starts at cluster 10, then 10 leads to 11, 11 to 12, and 12 answers the
                // end mark.
                DWORD cofs = clst - obj->sclust;
                if (cofs < last) return clst + 1;
                if (cofs == last) return 0x7FFFFFFF;
            }
            if (move_window(fs, fs->fatbase + clst / (SS / 4)) != FR_OK) return 0xFFFFFFFF;
            return ld_dword(fs->win + clst * 4 % SS) & 0x7FFFFFFF;
    }
    return 1;
}

static FRESULT put_fat(FATFS *fs, DWORD clst, DWORD val) {
    if (clst < 2 || clst >= fs->n_fatent) return FR_INT_ERR;
    FRESULT res;
    switch (fs->fs_type) {
        case FS_FAT12: {
            UINT bc = clst + clst / 2;
            if ((res = move_window(fs, fs->fatbase + bc / SS)) != FR_OK) return res;
            // An odd cluster owns the high half of the first byte and all of the second; an even
            // one owns all of the first and the low half of the second. Writing 0x123 gives a high
            // half of 3 and then 0x12 for odd, 0x23 and then a low half of 1 for even. The other
            // half belongs to the neighbour and is kept.
            BYTE *p = fs->win + bc % SS;
            *p = (clst & 1) ? (BYTE)((*p & 0x0F) | (val << 4 & 0xF0)) : (BYTE)val;
            // Set before the window moves again: if the entry crosses a sector boundary, the move
            // writes the first half out only when the window is marked changed.
            fs->wflag = 1;
            bc++;
            if ((res = move_window(fs, fs->fatbase + bc / SS)) != FR_OK) return res;
            p = fs->win + bc % SS;
            *p = (clst & 1) ? (BYTE)(val >> 4) : (BYTE)((*p & 0xF0) | (val >> 8 & 0x0F));
            fs->wflag = 1;
            return FR_OK;
        }
        case FS_FAT16:
            if ((res = move_window(fs, fs->fatbase + clst / (SS / 2))) != FR_OK) return res;
            st_word(fs->win + clst * 2 % SS, (WORD)val);
            break;
        case FS_FAT32:
            if ((res = move_window(fs, fs->fatbase + clst / (SS / 4))) != FR_OK) return res;
            {
                BYTE *p = fs->win + clst * 4 % SS;
                // The top four bits are taken over from the disk, as they do not belong to the
                // link.
                st_dword(p, (val & 0x0FFFFFFF) | (ld_dword(p) & 0xF0000000));
            }
            break;
        case FS_EXFAT:
            if ((res = move_window(fs, fs->fatbase + clst / (SS / 4))) != FR_OK) return res;
            st_dword(fs->win + clst * 4 % SS, val);
            break;
        default:
            return FR_INT_ERR;
    }
    fs->wflag = 1;
    return FR_OK;
}

// One value serves the three FAT types because put_fat cuts it to the width of the entry: 0xFFF on
// FAT12, 0xFFFF on FAT16 and 28 set bits on FAT32.
static DWORD eoc_value(FATFS *fs) { return fs->fs_type == FS_EXFAT ? 0xFFFFFFFF : 0x0FFFFFFF; }

// exFAT allocation bitmap: bit n stands for cluster n + 2.
static int bitmap_get(FATFS *fs, DWORD clst) {
    DWORD bit = clst - 2;
    // One sector holds 4096 bits. Cluster 5000 is bit 4998: sector 1 of the bitmap, byte 624 % 512
    // = 112, bit 6. The answer -1 is a disk error, so callers have to test for it before they
    // treat the result as a bit.
    if (move_window(fs, fs->bitbase + bit / (SS * 8)) != FR_OK) return -1;
    return fs->win[bit / 8 % SS] >> (bit % 8) & 1;
}

static FRESULT bitmap_set(FATFS *fs, DWORD clst, DWORD ncl, int on) {
    DWORD bit = clst - 2;
    while (ncl--) {
        // Asked for each bit, which costs nothing while the sector stays the same and writes the
        // changed sector out when the run crosses into the next. A failure part of the way leaves
        // the earlier bits changed.
        FRESULT res = move_window(fs, fs->bitbase + bit / (SS * 8));
        if (res != FR_OK) return res;
        BYTE *p = fs->win + bit / 8 % SS;
        BYTE m = (BYTE)(1 << (bit % 8));
        if (on)
            *p |= m;
        else
            *p &= (BYTE)~m;
        fs->wflag = 1;
        bit++;
    }
    return FR_OK;
}

static void free_count_add(FATFS *fs, int delta) {
    // A count above the number of clusters means "unknown" and stays so until f_getfree counts. A
    // known count that leaves its range also becomes unknown: taking 1 from 0 wraps to 0xFFFFFFFF,
    // which is over the limit.
    if (fs->free_clst > fs->n_fatent - 2) return;
    DWORD n = fs->free_clst + delta;
    fs->free_clst = (n > fs->n_fatent - 2) ? 0xFFFFFFFF : n;
    fs->fsi_flag |= 1;
}

// Writes FAT links for a contiguous exFAT object so that it can grow anywhere.
static FRESULT fill_chain(FFOBJID *obj, DWORD last) {
    for (DWORD c = obj->sclust; c < last; c++) {
        FRESULT res = put_fat(obj->fs, c, c + 1);
        if (res != FR_OK) return res;
    }
    FRESULT res = put_fat(obj->fs, last, 0xFFFFFFFF);
    // The object stops being contiguous only when the whole chain has been written. After a
    // failure it still counts as contiguous, so get_fat goes on computing its clusters instead of
    // reading unfinished links.
    if (res == FR_OK) obj->stat = 0;
    return res;
}

// Allocates a cluster after `clst` (0 = start a new chain). Answers the cluster, 0 when the volume
// is full, 1 for a broken chain, 0xFFFFFFFF for a disk error. An existing successor is answered as is.
DWORD create_chain(FFOBJID *obj, DWORD clst) {
    FATFS *fs = obj->fs;
    DWORD scl;
    // A new chain searches from the cluster allocated last, an extended one from its own end,
    // which tends to keep files together. Without a usable hint the start is 1, so the first
    // cluster tried is 2.
    if (clst == 0) {
        scl = fs->last_clst;
        if (scl < 2 || scl >= fs->n_fatent) scl = 1;
    } else {
        DWORD cs = get_fat(obj, clst);
        if (cs < 2 || cs == 0xFFFFFFFF) return cs;
        if (cs < fs->n_fatent) return cs;
        scl = clst;
    }
    // A known count of zero saves the search through the whole volume. An unknown count is not
    // zero, so the search then runs.
    if (fs->free_clst == 0) return 0;
    DWORD ncl = scl;
    for (;;) {
        ncl++;
        // The search goes round the volume once. With n_fatent 10 and a start at 7 it tries 8, 9,
        // and then 2 to 7, and gives up when 7 is taken too. With a start at 1 it has tried
        // everything on reaching the end, so it stops at the wrap.
        if (ncl >= fs->n_fatent) {
            ncl = 2;
            if (ncl > scl) return 0;
        }
        if (fs->fs_type == FS_EXFAT) {
            int b = bitmap_get(fs, ncl);
            if (b < 0) return 0xFFFFFFFF;
            if (b == 0) break;
        } else {
            DWORD v = get_fat(obj, ncl);
            if (v == 0xFFFFFFFF) return v;
            if (v == 0) break;
        }
        if (ncl == scl) return 0;
    }
    FRESULT res;
    if (fs->fs_type == FS_EXFAT) {
        // A contiguous object has no links in the FAT yet, so they are written before the new
        // cluster is hung on its end. This also happens when the new cluster is the next one, as
        // the object is followed through the FAT from then on.
        if (clst != 0 && obj->stat == 2 && (res = fill_chain(obj, clst)) != FR_OK) return 0xFFFFFFFF;
        if ((res = bitmap_set(fs, ncl, 1, 1)) != FR_OK) return 0xFFFFFFFF;
    }
    // The new cluster gets its end mark before the old end is linked to it. Stopped in between,
    // the volume has one unused cluster marked as taken, not a chain that runs into a free entry.
    res = put_fat(fs, ncl, eoc_value(fs));
    if (res == FR_OK && clst != 0) res = put_fat(fs, clst, ncl);
    if (res != FR_OK) return res == FR_DISK_ERR ? 0xFFFFFFFF : 1;
    fs->last_clst = ncl;
    free_count_add(fs, -1);
    return ncl;
}

// Frees the chain from `clst`; `pclst` (if not 0) becomes the new end of the chain.
FRESULT remove_chain(FFOBJID *obj, DWORD clst, DWORD pclst) {
    FATFS *fs = obj->fs;
    FRESULT res;
    if (clst < 2 || clst >= fs->n_fatent) return FR_INT_ERR;
    if (fs->fs_type == FS_EXFAT && obj->stat == 2) {
        // A contiguous object is freed through the bitmap alone, and its length comes from its
        // size. With 4096-byte clusters, 10000 bytes from cluster 10 give n = 3 and end = 13, so
        // freeing from 11 clears 11 and 12. A size of 0 counts as one cluster. objsize must
        // therefore still be the old size when this is called.
        DWORD n = obj->objsize ? (DWORD)((obj->objsize - 1) / clust_bytes(fs)) + 1 : 1;
        DWORD end = obj->sclust + n;
        if (clst < obj->sclust || end > fs->n_fatent || clst >= end) return FR_INT_ERR;
        if ((res = bitmap_set(fs, clst, end - clst, 0)) != FR_OK) return res;
        free_count_add(fs, (int)(end - clst));
        return FR_OK;
    }
    // The part that stays is closed off first, so that it does not lead into clusters already
    // freed if the loop below fails.
    if (pclst != 0 && (res = put_fat(fs, pclst, eoc_value(fs))) != FR_OK) return res;
    DWORD count = 0;
    do {
        // The next cluster has to be read before this entry is cleared, since clearing it destroys
        // the only link to the rest. An entry that is already free ends the walk quietly.
        DWORD nxt = get_fat(obj, clst);
        if (nxt == 0) break;
        if (nxt == 1) return FR_INT_ERR;
        if (nxt == 0xFFFFFFFF) return FR_DISK_ERR;
        if (fs->fs_type == FS_EXFAT)
            res = bitmap_set(fs, clst, 1, 0);
        else
            res = put_fat(fs, clst, 0);
        if (res != FR_OK) return res;
        free_count_add(fs, 1);
        clst = nxt;
        // On exFAT only the bitmap is cleared and the links stay, so a chain that loops back on
        // itself would go round without end. No chain can have more clusters than the volume.
        if (++count > fs->n_fatent) return FR_INT_ERR;
    } while (clst < fs->n_fatent);
    return FR_OK;
}

// Fills a newly allocated directory cluster with zeros.
FRESULT dir_clear(FATFS *fs, DWORD clst) {
    // The window's buffer is about to be used for the zeros, so a waiting change is written out
    // first. Afterwards the window holds the first sector of the cluster, already blank, and the
    // first entry can be placed without a read.
    FRESULT res = sync_window(fs);
    if (res != FR_OK) return res;
    LBA_t sect = clst2sect(fs, clst);
    if (!sect) return FR_INT_ERR;
    memset(fs->win, 0, SS);
    fs->winsect = sect;
    for (UINT n = 0; n < fs->csize; n++) {
        if (disk_write(fs, fs->win, sect + n, 1) != RES_OK) return FR_DISK_ERR;
    }
    return FR_OK;
}

// ---------------------------------------------------------------------------------------------
// Directory positioning

static DWORD dir_limit(FF_DIR *dp) {
    FATFS *fs = dp->obj.fs;
    if (fs->fs_type != FS_EXFAT) return MAX_DIR;
    // An exFAT directory cannot outgrow the volume's cluster area, so small volumes get a lower
    // limit. The limit also ends a walk along a chain that loops.
    QWORD lim = (QWORD)(fs->n_fatent - 2) * clust_bytes(fs);
    return lim < MAX_DIR_EX ? (DWORD)lim : MAX_DIR_EX;
}

FRESULT dir_sdi(FF_DIR *dp, DWORD ofs) {
    FATFS *fs = dp->obj.fs;
    if (ofs >= dir_limit(dp) || ofs % 32) return FR_INT_ERR;
    dp->dptr = ofs;
    DWORD clst = dp->obj.sclust;
    // Start cluster 0 means the root. FAT32 and exFAT keep the root in a normal chain, so its real
    // start is put in. On FAT12/16 the cluster stays 0, which marks the fixed root area here and
    // in dir_next.
    if (clst == 0 && fs->fs_type >= FS_FAT32) clst = fs->dirbase_clst;
    if (clst == 0) {
        if (ofs / 32 >= fs->n_rootdir) return FR_INT_ERR;
        dp->sect = fs->dirbase + ofs / SS;
    } else {
        DWORD csz = clust_bytes(fs);
        // With 1024-byte clusters, offset 1568 takes one step along the chain and leaves 544: the
        // second sector of that cluster, 32 bytes in. dptr keeps the full offset from the start of
        // the directory.
        while (ofs >= csz) {
            clst = get_fat(&dp->obj, clst);
            if (clst == 0xFFFFFFFF) return FR_DISK_ERR;
            if (clst < 2 || clst >= fs->n_fatent) return FR_INT_ERR;
            ofs -= csz;
        }
        dp->sect = clst2sect(fs, clst);
        if (!dp->sect) return FR_INT_ERR;
        dp->sect += ofs / SS;
    }
    dp->clust = clst;
    // This is only an address inside the window. The sector is not loaded here, so callers move
    // the window to dp->sect before they read or write the entry; the same holds after dir_next.
    dp->dir = fs->win + ofs % SS;
    return FR_OK;
}

// Moves to the next entry; with `stretch` a full directory grows by a zeroed cluster.
FRESULT dir_next(FF_DIR *dp, int stretch) {
    FATFS *fs = dp->obj.fs;
    DWORD ofs = dp->dptr + 32;
    // A sect of 0 marks a finished directory: dir_read stops on it, get_fileinfo answers empty
    // names, and another call here answers FR_NO_FILE again.
    if (ofs >= dir_limit(dp)) {
        dp->sect = 0;
        return FR_NO_FILE;
    }
    if (dp->sect == 0) return FR_NO_FILE;
    if (ofs % SS == 0) {
        dp->sect++;
        if (dp->clust == 0) {
            // The root of FAT12/16 has a fixed number of entries, so it ends here even when
            // `stretch` asks for growth.
            if (ofs / 32 >= fs->n_rootdir) {
                dp->sect = 0;
                return FR_NO_FILE;
            }
        } else if ((ofs / SS) % fs->csize == 0) {
            DWORD clst = get_fat(&dp->obj, dp->clust);
            if (clst <= 1) return FR_INT_ERR;
            if (clst == 0xFFFFFFFF) return FR_DISK_ERR;
            if (clst >= fs->n_fatent) {
                if (!stretch) {
                    dp->sect = 0;
                    return FR_NO_FILE;
                }
                clst = create_chain(&dp->obj, dp->clust);
                if (clst == 0) return FR_DENIED;
                if (clst == 1) return FR_INT_ERR;
                if (clst == 0xFFFFFFFF) return FR_DISK_ERR;
                // The new cluster is already linked, so its old contents have to be blanked before
                // anything reads them as entries.
                FRESULT res = dir_clear(fs, clst);
                if (res != FR_OK) return res;
                if (fs->fs_type == FS_EXFAT) {
                    // On exFAT the size of a directory is stored in its own entry. Here it is only
                    // noted; dir_register has update_dir_size write it before the new entries are
                    // made.
                    dp->obj.objsize += clust_bytes(fs);
                    dp->obj.stat |= 4;  // the directory's own entry needs its new size
                }
            }
            dp->clust = clst;
            dp->sect = clst2sect(fs, clst);
        }
    }
    dp->dptr = ofs;
    dp->dir = fs->win + ofs % SS;
    return FR_OK;
}

// Finds `n_ent` consecutive free entries; dp is left at the last of them.
FRESULT dir_alloc(FF_DIR *dp, UINT n_ent) {
    FATFS *fs = dp->obj.fs;
    FRESULT res = dir_sdi(dp, 0);
    if (res != FR_OK) return res;
    UINT n = 0;
    do {
        res = move_window(fs, dp->sect);
        if (res != FR_OK) break;
        BYTE c = dp->dir[0];
        // On FAT an entry is free when it was deleted or never used. On exFAT the top bit of the
        // type byte says "in use", so any type without it is free.
        bool free = (fs->fs_type == FS_EXFAT) ? !(c & 0x80) : (c == DDEM || c == 0);
        if (free) {
            if (++n == n_ent) break;
        } else {
            // An entry in use breaks the run and counting starts again, because a name's entries
            // have to be neighbours. Callers find the first of them at dptr - 32 * (n_ent - 1).
            n = 0;
        }
        res = dir_next(dp, 1);
    } while (res == FR_OK);
    // Running out of entries means the directory can hold no more, which is not the same as a
    // missing file; callers take FR_NO_FILE as leave to create.
    if (res == FR_NO_FILE) res = FR_DENIED;
    return res;
}

static DWORD ld_clust(FATFS *fs, const BYTE *dir) {
    DWORD cl = ld_word(dir + DIR_FstClusLO);
    if (fs->fs_type == FS_FAT32) cl |= (DWORD)ld_word(dir + DIR_FstClusHI) << 16;
    return cl;
}

void st_clust(FATFS *fs, BYTE *dir, DWORD cl) {
    st_word(dir + DIR_FstClusLO, (WORD)cl);
    if (fs->fs_type == FS_FAT32) st_word(dir + DIR_FstClusHI, (WORD)(cl >> 16));
}

// ---------------------------------------------------------------------------------------------
// Long names and exFAT entry sets

static BYTE sum_sfn(const BYTE *dir) {
    BYTE sum = 0;
    // Rotates the 8-bit sum right by one and adds the next byte: after 'A' (0x41) the rotation
    // gives 0xA0, and adding 'B' (0x42) gives 0xE2. The long-name entries store this sum, which
    // ties them to their short-name entry.
    for (int n = 0; n < 11; n++) sum = (BYTE)((sum >> 1) + (sum << 7) + dir[n]);
    return sum;
}

static bool cmp_lfn(const WCHAR *lfn, const BYTE *dir) {
    if (ld_word(dir + 26) != 0) return false;
    UINT ord = dir[0] & 0x3F;
    if (ord == 0 || ord > 20) return false;
    // Each entry carries 13 characters, so entry 1 covers characters 0 to 12 and entry 2 covers 13
    // to 25. A 20-character name ends in entry 2 with 7 characters, a zero, and then 0xFFFF
    // filling, which the loop insists on.
    UINT i = (ord - 1) * 13;
    WCHAR wc = 1;
    for (int s = 0; s < 13; s++) {
        WCHAR uc = ld_word(dir + LFN_OFS[s]);
        if (wc != 0) {
            if (i >= FF_MAX_LFN + 1 || wtoupper(uc) != wtoupper(lfn[i++])) return false;
            wc = uc;
        } else if (uc != 0xFFFF) {
            return false;
        }
    }
    // A last entry filled with 13 characters has no terminating zero. The name searched for must
    // end there too, or a longer name would match on its first characters alone.
    if ((dir[0] & 0x40) && wc && i <= FF_MAX_LFN && lfn[i]) return false;
    return true;
}

static bool pick_lfn(WCHAR *lfn, const BYTE *dir) {
    if (ld_word(dir + 26) != 0) return false;
    UINT ord = dir[0] & 0x3F;
    if (ord == 0 || ord > 20) return false;
    UINT i = (ord - 1) * 13;
    WCHAR wc = 1;
    for (int s = 0; s < 13; s++) {
        WCHAR uc = ld_word(dir + LFN_OFS[s]);
        if (wc != 0) {
            if (i >= FF_MAX_LFN + 1) return false;
            lfn[i++] = wc = uc;
        } else if (uc != 0xFFFF) {
            return false;
        }
    }
    // The entry flagged 0x40 holds the end of the name. When all 13 of its places are used it
    // stores no zero, so the terminator is added here. It is the first entry met on the disk, so
    // the buffer is terminated before the earlier parts arrive.
    if ((dir[0] & 0x40) && wc != 0) {
        if (i >= FF_MAX_LFN + 1) return false;
        lfn[i] = 0;
    }
    return true;
}

static void put_lfn(const WCHAR *lfn, BYTE *dir, BYTE ord, BYTE sum) {
    dir[13] = sum;
    dir[11] = AM_LFN;
    dir[12] = 0;
    st_word(dir + 26, 0);
    UINT i = (ord - 1) * 13;
    WCHAR wc = 0;
    for (int s = 0; s < 13; s++) {
        if (wc != 0xFFFF) wc = lfn[i++];
        st_word(dir + LFN_OFS[s], wc);
        // After the terminating zero the remaining places are filled with 0xFFFF. For 20
        // characters, entry 2 gets characters 13 to 19, one zero and five fillers.
        if (wc == 0) wc = 0xFFFF;
    }
    // The flag for the last entry is set when the name ended inside this entry, or exactly at its
    // end with no room for a zero, as with 13 characters.
    if (wc == 0xFFFF || !lfn[i]) ord |= 0x40;
    dir[0] = ord;
}

// Short name with a numeric tail ~n (n > 5: a hash of the long name).
static void gen_numname(BYTE *dst, const BYTE *src, const WCHAR *lfn, UINT seq) {
    memcpy(dst, src, 11);
    // Low numbers are used as they are. Later ones are mixed with the long name into a 16-bit
    // hash, so that many similar names do not have to try the same tails one after another.
    if (seq > 5) {
        DWORD sreg = seq;
        for (; *lfn; lfn++) {
            WCHAR wc = *lfn;
            for (int i = 0; i < 16; i++) {
                sreg = (sreg << 1) + (wc & 1);
                wc >>= 1;
                if (sreg & 0x10000) sreg ^= 0x11021;
            }
        }
        seq = (UINT)sreg & 0xFFFF;
    }
    BYTE ns[8];
    UINT i = 7;
    do {
        BYTE c = (BYTE)(seq % 16 + '0');
        if (c > '9') c += 7;
        ns[i--] = c;
        seq /= 16;
    } while (seq);
    // The base is cut so that the tail fits into eight places. "LONGFILETXT" with tail 1 becomes
    // "LONGFI~1TXT", and a four-digit hash leaves three characters of the base. A base shorter
    // than that gets the tail straight after it, padded with spaces.
    ns[i] = '~';
    UINT j = 0;
    while (j < i && dst[j] != ' ') j++;
    do {
        dst[j++] = (i < 8) ? ns[i++] : ' ';
    } while (j < 8);
}

static WORD xdir_sum(const BYTE *dirb) {
    UINT nent = (UINT)dirb[XDIR_NumSec] + 1;
    WORD sum = 0;
    for (UINT i = 0; i < nent * 32; i++) {
        // The sum covers the whole set except the two bytes that store it, so it comes out the
        // same before and after it is written.
        if (i == XDIR_SetSum || i == XDIR_SetSum + 1) continue;
        sum = (WORD)(((sum & 1) ? 0x8000 : 0) + (sum >> 1) + dirb[i]);
    }
    return sum;
}

// Reads the entry set starting at dp (a file entry) into dirbuf; dp is left at its last entry.
FRESULT load_xdir(FF_DIR *dp) {
    FATFS *fs = dp->obj.fs;
    BYTE *dirb = fs->dirbuf;
    FRESULT res = move_window(fs, dp->sect);
    if (res != FR_OK) return res;
    if (dp->dir[0] != ET_FILEDIR) return FR_INT_ERR;
    memcpy(dirb, dp->dir, 32);
    UINT nent = (UINT)dirb[XDIR_NumSec] + 1;
    // A set has a file entry, a stream entry and 1 to 17 name entries of 15 characters each, which
    // is enough for 255. The limit also keeps the copy below within 19 * 32 bytes. FR_INT_ERR here
    // means a damaged set, which dir_read and dir_find step over, while a disk error stops them.
    if (nent < 3 || nent > 19) return FR_INT_ERR;
    dp->blk_ofs = dp->dptr;
    for (UINT i = 1; i < nent; i++) {
        res = dir_next(dp, 0);
        if (res == FR_NO_FILE) return FR_INT_ERR;
        if (res != FR_OK) return res;
        if ((res = move_window(fs, dp->sect)) != FR_OK) return res;
        memcpy(dirb + i * 32, dp->dir, 32);
    }
    UINT nlen = dirb[XDIR_NumName];
    // The name has to fit the entries that follow: 20 characters need (20 + 14) / 15 = 2 name
    // entries, so a set of at least 4.
    if (dirb[32] != ET_STREAM || nlen == 0 || (nlen + 14) / 15 > nent - 2) return FR_INT_ERR;
    for (UINT i = 0; i < (nlen + 14) / 15; i++) {
        if (dirb[64 + 32 * i] != ET_FILENAME) return FR_INT_ERR;
    }
    if (xdir_sum(dirb) != ld_word(dirb + XDIR_SetSum)) return FR_INT_ERR;
    return FR_OK;
}

static void xdir_name(FATFS *fs) {
    const BYTE *dirb = fs->dirbuf;
    UINT nlen = dirb[XDIR_NumName];
    for (UINT k = 0; k < nlen; k++) fs->lfnbuf[k] = ld_word(dirb + 64 + 32 * (k / 15) + 2 + 2 * (k % 15));
    fs->lfnbuf[nlen] = 0;
}

// Writes dirbuf back as the entry set at dp->blk_ofs.
FRESULT store_xdir(FF_DIR *dp) {
    FATFS *fs = dp->obj.fs;
    BYTE *dirb = fs->dirbuf;
    // The checksum is taken here, at the last moment, so callers may change any field of dirbuf
    // first. The entries go into the window, and the last sector reaches the disk with the next
    // sync or window move.
    st_word(dirb + XDIR_SetSum, xdir_sum(dirb));
    UINT nent = (UINT)dirb[XDIR_NumSec] + 1;
    FRESULT res = dir_sdi(dp, dp->blk_ofs);
    for (UINT i = 0; res == FR_OK;) {
        if ((res = move_window(fs, dp->sect)) != FR_OK) break;
        memcpy(dp->dir, dirb + i * 32, 32);
        fs->wflag = 1;
        if (++i >= nent) break;
        res = dir_next(dp, 0);
        if (res == FR_NO_FILE) res = FR_INT_ERR;
    }
    return res;
}

// A fresh entry set for the name in lfnbuf (file entry, stream extension, name entries).
static void create_xdir(BYTE *dirb, const WCHAR *lfn) {
    memset(dirb, 0, 3 * 32);
    dirb[0] = ET_FILEDIR;
    dirb[32] = ET_STREAM;
    UINT nlen = 0, i = 64;
    WCHAR wc = 1;
    UINT nb = 1;
    do {
        dirb[i++] = ET_FILENAME;
        dirb[i++] = 0;
        do {
            // Once the name has ended, wc stays 0 and fills the rest of the entry with zeros. Name
            // entries after the first are written in full by this loop, so clearing only the first
            // three above is enough.
            if (wc != 0 && (wc = lfn[nlen]) != 0) nlen++;
            st_word(dirb + i, wc);
            i += 2;
        } while (i % 32 != 0);
    } while (lfn[nlen] && ++nb);
    dirb[XDIR_NumName] = (BYTE)nlen;
    // Counts the entries after the first: 20 characters give 1 + 2 = 3, a set of four, which
    // matches the number dir_register reserves.
    dirb[XDIR_NumSec] = (BYTE)(1 + (nlen + 14) / 15);
    st_word(dirb + XDIR_NameHash, xname_hash(lfn));
}

// ---------------------------------------------------------------------------------------------
// Object identity

FFOBJID root_obj(FATFS *fs) {
    FFOBJID o;
    memset(&o, 0, sizeof o);
    o.fs = fs;
    o.id = fs->id;
    o.attr = AM_DIR;
    o.sclust = fs->fs_type >= FS_FAT32 ? fs->dirbase_clst : 0;
    o.c_root = 2;  // the root has no entry of its own
    return o;
}

// The object named by the entry dp points at (FAT: the short-name entry; exFAT: the set in dirbuf).
void obj_from_entry(FF_DIR *dp, FFOBJID *o) {
    FATFS *fs = dp->obj.fs;
    memset(o, 0, sizeof *o);
    o->fs = fs;
    o->id = fs->id;
    if (fs->fs_type == FS_EXFAT) {
        const BYTE *dirb = fs->dirbuf;
        o->attr = dirb[XDIR_Attr] & AM_MASK;
        o->stat = dirb[XDIR_GenFlags] & 2;
        o->sclust = ld_dword(dirb + XDIR_FstClus);
        o->objsize = ld_qword(dirb + XDIR_FileSize);
        o->vdl = ld_qword(dirb + XDIR_ValidFileSize);
        if (o->vdl > o->objsize) o->vdl = o->objsize;
        o->c_index = dp->blk_ofs;
    } else {
        o->attr = dp->dir[DIR_Attr] & AM_MASK;
        o->sclust = ld_clust(fs, dp->dir);
        o->objsize = ld_dword(dp->dir + DIR_FileSize);
        o->vdl = o->objsize;
        o->c_index = dp->dptr;
    }
    // A bad start cluster becomes a number that get_fat and clst2sect both refuse. 0 is left
    // alone, since it stands for an object without clusters or, for a directory on FAT, the root.
    if (o->sclust >= fs->n_fatent || o->sclust == 1) o->sclust = 0xFFFFFFFF;  // damaged: every use fails
    // Remembers the directory that holds the entry. Together with c_index this lets load_obj_entry
    // find the entry again later without the path. Only the contiguous bit is kept, because the
    // growth mark belongs to the open directory.
    o->c_scl = dp->obj.sclust;
    o->c_stat = dp->obj.stat & 2;
    o->c_size = dp->obj.objsize;
    o->c_root = dp->obj.c_root == 2;
}

// Opens the directory holding an object's entry, positioned at that entry (FAT: the short-name
// entry in the window; exFAT: the set loaded into dirbuf).
FRESULT load_obj_entry(FFOBJID *o, FF_DIR *dp) {
    FATFS *fs = o->fs;
    memset(dp, 0, sizeof *dp);
    dp->obj.fs = fs;
    dp->obj.id = fs->id;
    dp->obj.sclust = o->c_scl;
    dp->obj.stat = o->c_stat;
    dp->obj.objsize = o->c_size;
    dp->obj.c_root = o->c_root ? 2 : 0;
    FRESULT res = dir_sdi(dp, o->c_index);
    if (res != FR_OK) return res;
    if (fs->fs_type == FS_EXFAT) return load_xdir(dp);
    res = move_window(fs, dp->sect);
    // The remembered place may by now be empty or hold a deleted entry, and then the object has
    // lost its entry.
    if (res == FR_OK && (dp->dir[0] == 0 || dp->dir[0] == DDEM)) res = FR_INT_ERR;
    return res;
}

// After an exFAT directory grew, its own entry records the new size.
static FRESULT update_dir_size(FF_DIR *dp) {
    // The root has no entry of its own to update, and a directory that did not grow needs no
    // update.
    if (dp->obj.fs->fs_type != FS_EXFAT || !(dp->obj.stat & 4) || dp->obj.c_root == 2) return FR_OK;
    FATFS *fs = dp->obj.fs;
    FFOBJID self = dp->obj;
    BYTE save[19 * 32];
    // Loading the directory's own set overwrites dirbuf, which is shared by the whole volume, so
    // its contents are put aside and restored. The buffer is as large as the largest set.
    memcpy(save, fs->dirbuf, sizeof save);
    FF_DIR pd;
    FRESULT res = load_obj_entry(&self, &pd);
    if (res == FR_OK) {
        BYTE *dirb = fs->dirbuf;
        st_qword(dirb + XDIR_FileSize, self.objsize);
        st_qword(dirb + XDIR_ValidFileSize, self.objsize);
        // The contiguous bit is written as it now stands. A directory that had to be extended got
        // FAT links from fill_chain, so the bit is clear and readers follow the FAT.
        dirb[XDIR_GenFlags] = (BYTE)(1 | (self.stat & 2));
        res = store_xdir(&pd);
    }
    memcpy(fs->dirbuf, save, sizeof save);
    dp->obj.stat &= (BYTE)~4;
    return res;
}

// ---------------------------------------------------------------------------------------------
// Reading, finding, creating and removing entries

// Reads forward from dp to the next object entry (vol: the volume label instead). FR_NO_FILE at the end.
FRESULT dir_read(FF_DIR *dp, int vol) {
    FATFS *fs = dp->obj.fs;
    FRESULT res = FR_NO_FILE;
    BYTE ord = 0xFF, sum = 0xFF;
    while (dp->sect) {
        res = move_window(fs, dp->sect);
        if (res != FR_OK) break;
        BYTE c = dp->dir[0];
        if (c == 0) {
            res = FR_NO_FILE;
            break;
        }
        if (fs->fs_type == FS_EXFAT) {
            if (vol) {
                if (c == ET_VLABEL) break;
            } else if (c == ET_FILEDIR) {
                // Loading a set moves dp to the set's last entry. If the set turns out damaged, dp
                // goes back to this offset, and the walk goes on one entry at a time instead of
                // trusting the set's length.
                DWORD at = dp->dptr;
                res = load_xdir(dp);
                if (res == FR_OK) {
                    xdir_name(fs);
                    break;
                }
                if (res != FR_INT_ERR) break;
                // A damaged set is passed over.
                res = dir_sdi(dp, at);
                if (res != FR_OK) break;
            }
        } else {
            BYTE a = dp->dir[DIR_Attr] & AM_MASK;
            if (c == DDEM || c == '.' || (int)((a & ~AM_ARC) == AM_VOL) != vol) {
                ord = 0xFF;
            } else if (a == AM_LFN) {
                if (c & 0x40) {
                    sum = dp->dir[13];
                    c &= 0xBF;
                    ord = c;
                    dp->blk_ofs = dp->dptr;
                }
                // Long-name entries come highest number first. For two entries, the one marked
                // 0x42 sets ord to 2 and leaves 1, and the next leaves 0. A wrong number, sum or
                // content gives 0xFF, which no later entry without the 0x40 flag can match.
                ord = (c == ord && sum == dp->dir[13] && pick_lfn(fs->lfnbuf, dp->dir)) ? (BYTE)(ord - 1) : 0xFF;
            } else {
                // The long name counts only when all its parts were seen and its sum fits this
                // short name. Otherwise blk_ofs says there is none, and get_fileinfo shows the
                // short name. dp stays on the entry found, so the caller has to step on before the
                // next call.
                if (ord != 0 || sum != sum_sfn(dp->dir)) dp->blk_ofs = 0xFFFFFFFF;
                break;
            }
        }
        res = dir_next(dp, 0);
        if (res != FR_OK) break;
    }
    if (res != FR_OK) dp->sect = 0;
    return res;
}

// Finds the name in lfnbuf / dp->fn in the directory dp.
static FRESULT dir_find(FF_DIR *dp) {
    FATFS *fs = dp->obj.fs;
    FRESULT res = dir_sdi(dp, 0);
    if (res != FR_OK) return res;
    if (fs->fs_type == FS_EXFAT) {
        WORD hash = xname_hash(fs->lfnbuf);
        UINT len = 0;
        while (fs->lfnbuf[len]) len++;
        for (;;) {
            res = move_window(fs, dp->sect);
            if (res != FR_OK) return res;
            BYTE c = dp->dir[0];
            if (c == 0) return FR_NO_FILE;
            if (c == ET_FILEDIR) {
                DWORD at = dp->dptr;
                res = load_xdir(dp);
                if (res == FR_OK) {
                    const BYTE *dirb = fs->dirbuf;
                    // Hash and length are compared first, so that most names are ruled out without
                    // comparing characters.
                    if (ld_word(dirb + XDIR_NameHash) == hash && dirb[XDIR_NumName] == len) {
                        UINT k = 0;
                        for (; k < len; k++) {
                            WCHAR wc = ld_word(dirb + 64 + 32 * (k / 15) + 2 + 2 * (k % 15));
                            if (wtoupper(wc) != wtoupper(fs->lfnbuf[k])) break;
                        }
                        if (k == len) return FR_OK;
                    }
                } else if (res != FR_INT_ERR) {
                    return res;
                } else if ((res = dir_sdi(dp, at)) != FR_OK) {
                    return res;
                }
            }
            res = dir_next(dp, 0);
            if (res != FR_OK) return res;
        }
    }
    BYTE ord = 0xFF, sum = 0xFF;
    dp->blk_ofs = 0xFFFFFFFF;
    do {
        res = move_window(fs, dp->sect);
        if (res != FR_OK) break;
        BYTE c = dp->dir[0];
        if (c == 0) {
            res = FR_NO_FILE;
            break;
        }
        BYTE a = dp->dir[DIR_Attr] & AM_MASK;
        if (c == DDEM || ((a & AM_VOL) && a != AM_LFN)) {
            ord = 0xFF;
            dp->blk_ofs = 0xFFFFFFFF;
        } else if (a == AM_LFN) {
            if (c & 0x40) {
                sum = dp->dir[13];
                c &= 0xBF;
                ord = c;
                // Kept even if the long name then fails to match, so that an object found by its
                // short name is still removed together with the long-name entries in front of it.
                dp->blk_ofs = dp->dptr;
            }
            ord = (c == ord && sum == dp->dir[13] && cmp_lfn(fs->lfnbuf, dp->dir)) ? (BYTE)(ord - 1) : 0xFF;
        } else {
            if (ord == 0 && sum == sum_sfn(dp->dir)) break;
            // A short name made with losses is only an approximation of what was asked for, so it
            // must not match an unrelated file. Such a name can be found by its long form only.
            if (!(dp->fn[NSFLAG] & NS_LOSS) && !memcmp(dp->dir, dp->fn, 11)) break;
            ord = 0xFF;
            dp->blk_ofs = 0xFFFFFFFF;
        }
        res = dir_next(dp, 0);
    } while (res == FR_OK);
    return res;
}

// Creates the entries of the name in lfnbuf / dp->fn. FAT: `ent` (32 bytes) gives the short-name
// entry's attributes, times, cluster and size; dp is left at the short-name entry. exFAT: dirbuf
// holds a fresh set with the name; the caller fills it in and writes it with store_xdir.
FRESULT dir_register(FF_DIR *dp, const BYTE *ent) {
    FATFS *fs = dp->obj.fs;
    if (dp->fn[NSFLAG] & NS_NONAME) return FR_INVALID_NAME;
    UINT len = 0;
    while (fs->lfnbuf[len]) len++;
    FRESULT res;
    if (fs->fs_type == FS_EXFAT) {
        UINT nent = (len + 14) / 15 + 2;
        res = dir_alloc(dp, nent);
        if (res != FR_OK) return res;
        // dir_alloc stops at the last entry of the run, and store_xdir needs the first.
        dp->blk_ofs = dp->dptr - 32 * (nent - 1);
        if (dp->obj.stat & 4) {
            FF_DIR save = *dp;
            res = update_dir_size(dp);
            save.obj.stat = dp->obj.stat;
            *dp = save;
            if (res != FR_OK) return res;
        }
        create_xdir(fs->dirbuf, fs->lfnbuf);
        return FR_OK;
    }
    BYTE sn[12];
    memcpy(sn, dp->fn, 12);
    if (sn[NSFLAG] & NS_LOSS) {
        dp->fn[NSFLAG] = 0;  // match short names only while looking for a free tail
        UINT n;
        // A successful find means the tail is taken, and FR_NO_FILE ends the loop with a free name
        // in dp->fn. After 99 taken tails the call is refused.
        for (n = 1; n < 100; n++) {
            gen_numname(dp->fn, sn, fs->lfnbuf, n);
            res = dir_find(dp);
            if (res != FR_OK) break;
        }
        if (n == 100) return FR_DENIED;
        if (res != FR_NO_FILE) return res;
        dp->fn[NSFLAG] = sn[NSFLAG];
    }
    // A 20-character name needs (20 + 12) / 13 = 2 long-name entries and the short one, so 3. A
    // name that fits the short form exactly needs 1.
    UINT nent = (dp->fn[NSFLAG] & NS_LFN) ? (len + 12) / 13 + 1 : 1;
    res = dir_alloc(dp, nent);
    if (res != FR_OK) return res;
    DWORD sfn_ofs = dp->dptr;
    DWORD start = sfn_ofs - 32 * (nent - 1);
    // The short-name entry first, complete.
    if ((res = move_window(fs, dp->sect)) != FR_OK) return res;
    memset(dp->dir, 0, 32);
    // Only the bytes after the name come from `ent`; the name is the one worked out here, which
    // may have received a tail.
    if (ent) memcpy(dp->dir + 11, ent + 11, 21);
    memcpy(dp->dir, dp->fn, 11);
    dp->dir[DIR_NTres] = (nent == 1) ? (BYTE)(dp->fn[NSFLAG] & (NS_BODY | NS_EXT)) : 0;
    fs->wflag = 1;
    if (nent > 1) {
        BYTE sum = sum_sfn(dp->fn);
        // Works back from the short-name entry. With nent 3, part 1 goes to start + 32 and part 2,
        // the end of the name, to start, so on the disk the highest number comes first.
        for (UINT i = nent - 1; i-- > 0;) {
            if ((res = dir_sdi(dp, start + 32 * i)) != FR_OK) return res;
            if ((res = move_window(fs, dp->sect)) != FR_OK) return res;
            put_lfn(fs->lfnbuf, dp->dir, (BYTE)(nent - 1 - i), sum);
            fs->wflag = 1;
        }
    }
    // Returns to the short-name entry and loads its sector, so that the caller can go on editing
    // dp->dir directly.
    if ((res = dir_sdi(dp, sfn_ofs)) != FR_OK) return res;
    dp->blk_ofs = (nent > 1) ? start : 0xFFFFFFFF;
    return move_window(fs, dp->sect);
}

// Removes the entries of the object at dp (blk_ofs .. dptr, or the exFAT set at blk_ofs).
FRESULT dir_remove(FF_DIR *dp) {
    FATFS *fs = dp->obj.fs;
    DWORD last = dp->dptr;
    DWORD first = (dp->blk_ofs == 0xFFFFFFFF) ? last : dp->blk_ofs;
    if (fs->fs_type == FS_EXFAT) {
        first = dp->blk_ofs;
        // The length is read from dirbuf, so the object's set must be the one loaded there. Three
        // secondary entries give last = first + 96, four entries in all.
        last = first + 32 * fs->dirbuf[XDIR_NumSec];
    }
    FRESULT res = dir_sdi(dp, first);
    while (res == FR_OK) {
        if ((res = move_window(fs, dp->sect)) != FR_OK) break;
        if (fs->fs_type == FS_EXFAT)
            dp->dir[0] &= 0x7F;
        else
            dp->dir[0] = DDEM;
        fs->wflag = 1;
        if (dp->dptr >= last) break;
        res = dir_next(dp, 0);
        if (res == FR_NO_FILE) res = FR_INT_ERR;
    }
    return res;
}

void get_fileinfo(FF_DIR *dp, FILINFO *fno) {
    FATFS *fs = dp->obj.fs;
    fno->fname[0] = 0;
    fno->altname[0] = 0;
    if (dp->sect == 0) return;
    if (fs->fs_type == FS_EXFAT) {
        const BYTE *dirb = fs->dirbuf;
        if (!utf16_to_utf8(fs->lfnbuf, fno->fname, sizeof fno->fname)) strcpy(fno->fname, "?");
        fno->fattrib = dirb[XDIR_Attr] & AM_MASK;
        fno->fsize = (fno->fattrib & AM_DIR) ? 0 : ld_qword(dirb + XDIR_FileSize);
        DWORD t = ld_dword(dirb + XDIR_ModTime);
        fno->ftime = (WORD)t;
        fno->fdate = (WORD)(t >> 16);
        return;
    }
    const BYTE *dir = dp->dir;
    // The short name as "NAME.EXT", lower-cased where the entry says so for the displayed name.
    char sfn[13], shown[13];
    UINT j = 0;
    for (UINT i = 0; i < 11; i++) {
        BYTE c = dir[i];
        if (c == ' ') continue;
        // The code for a deleted entry cannot stand as the first byte of a name, so the disk
        // stores 0x05 in its place. This turns it back before the character is judged.
        if (c == 0x05) c = DDEM;
        // The dot is not stored on the disk. It is added when the first extension character turns
        // up, so a name without an extension gets none.
        if (i == 8) {
            sfn[j] = shown[j] = '.';
            j++;
        }
        BYTE d = c;
        if (c >= 0x80) c = d = '_';  // no OEM code page
        if (c >= 'A' && c <= 'Z' && (dir[DIR_NTres] & (i >= 8 ? NS_EXT : NS_BODY))) d = (BYTE)(c + 0x20);
        sfn[j] = (char)c;
        shown[j] = (char)d;
        j++;
    }
    sfn[j] = shown[j] = 0;
    strcpy(fno->altname, sfn);
    bool have_lfn = dp->blk_ofs != 0xFFFFFFFF && utf16_to_utf8(fs->lfnbuf, fno->fname, sizeof fno->fname);
    if (!have_lfn) strcpy(fno->fname, shown);
    fno->fattrib = dir[DIR_Attr] & AM_MASK;
    fno->fsize = ld_dword(dir + DIR_FileSize);
    fno->ftime = ld_word(dir + DIR_ModTime);
    fno->fdate = ld_word(dir + DIR_ModTime + 2);
}

// Parses one path component at *path into lfnbuf and (FAT) the short name dp->fn.
static FRESULT create_name(FF_DIR *dp, const char **path) {
    FATFS *fs = dp->obj.fs;
    WCHAR *lfn = fs->lfnbuf;
    const char *p = *path;
    while (*p == '/' || *p == '\\') p++;
    UINT di = 0;
    for (;;) {
        const char *q = p;
        DWORD uc = utf8_next(&q);
        if (uc == 0xFFFFFFFF) return FR_INVALID_NAME;
        if (uc < 0x20 || uc == '/' || uc == '\\') break;
        p = q;
        if (uc < 0x80 && strchr("*:<>|\"?\x7F", (int)uc)) return FR_INVALID_NAME;
        if (uc >= 0x10000) {
            if (di + 2 > FF_MAX_LFN) return FR_INVALID_NAME;
            // Characters above 0xFFFF take two places as a surrogate pair. U+1F600 leaves 0xF600
            // here, which gives 0xD83D and 0xDE00.
            uc -= 0x10000;
            lfn[di++] = (WCHAR)(0xD800 + (uc >> 10));
            lfn[di++] = (WCHAR)(0xDC00 + (uc & 0x3FF));
        } else {
            if (di >= FF_MAX_LFN) return FR_INVALID_NAME;
            lfn[di++] = (WCHAR)uc;
        }
    }
    BYTE cf = 0;
    while (*p == '/' || *p == '\\') p++;
    // The separators have been skipped by now, so "a/b/" marks b as the last component just as
    // "a/b" does.
    if ((BYTE)*p < ' ') cf = NS_LAST;
    *path = p;
    while (di && (lfn[di - 1] == ' ' || lfn[di - 1] == '.')) di--;
    lfn[di] = 0;
    if (di == 0) return FR_INVALID_NAME;
    memset(dp->fn, ' ', 11);
    if (fs->fs_type == FS_EXFAT) {
        dp->fn[NSFLAG] = (BYTE)(cf | NS_LFN);
        return FR_OK;
    }
    UINT si = 0;
    while (lfn[si] == ' ' || lfn[si] == '.') si++;
    if (si > 0) cf |= NS_LOSS | NS_LFN;
    UINT dot = di;
    while (dot > 0 && lfn[dot - 1] != '.') dot--;  // index after the last dot, 0 = none
    UINT i = 0, ni = 8;
    BYTE b = 0;
    for (;;) {
        WCHAR wc = lfn[si++];
        if (!wc) break;
        if (wc == ' ' || (wc == '.' && si != dot)) {
            cf |= NS_LOSS | NS_LFN;
            continue;
        }
        // Reached when the body is full or the last dot comes up. In "readme.txt" `dot` is 7, so
        // the dot switches to the extension without loss. "longfilename.txt" fills eight places
        // first, is marked as a loss and jumps to the extension. Without a dot, or once the
        // extension is full, the loop ends.
        if (i >= ni || si == dot) {
            if (ni == 11) {
                cf |= NS_LOSS | NS_LFN;
                break;
            }
            if (si != dot) cf |= NS_LOSS | NS_LFN;
            if (si > dot) break;
            si = dot;
            i = 8;
            ni = 11;
            b <<= 2;
            continue;
        }
        if (wc >= 0x80 || strchr("+,;=[]", wc)) {
            wc = '_';
            cf |= NS_LOSS | NS_LFN;
        } else if (wc >= 'A' && wc <= 'Z') {
            b |= 2;
        } else if (wc >= 'a' && wc <= 'z') {
            b |= 1;
            wc -= 0x20;
        }
        dp->fn[i++] = (BYTE)wc;
    }
    if (dp->fn[0] == DDEM) dp->fn[0] = 0x05;
    // The body's case bits belong in positions 2 and 3, and they were moved there only if an
    // extension was started. "readme.txt" ends with b = 5: both parts lower case, kept as two
    // flags without a long name. "Readme.txt" mixes cases in the body, giving 0x0C there, and
    // needs a long name.
    if (ni == 8) b <<= 2;
    if ((b & 0x0C) == 0x0C || (b & 0x03) == 0x03) cf |= NS_LFN;
    if (!(cf & NS_LOSS)) {
        if (b & 0x01) cf |= NS_EXT;
        if (b & 0x04) cf |= NS_BODY;
    }
    dp->fn[NSFLAG] = cf;
    return FR_OK;
}

// Joins the current directory and `path` into fs->pathbuf, resolving "." and "..", as
// "/a/b" ("" = the root).
static FRESULT normalise_path(FATFS *fs, const char *path) {
    char *buf = fs->pathbuf;
    UINT n = 0;
    // A relative path starts from cwd, which is stored in the same form as the result. With cwd
    // "/a/b", the path "../c/./d" drops "/b" and gives "/a/c/d".
    if (*path != '/' && *path != '\\') {
        n = (UINT)strlen(fs->cwd);
        memcpy(buf, fs->cwd, n);
    }
    for (;;) {
        while (*path == '/' || *path == '\\') path++;
        if ((BYTE)*path < ' ') break;
        const char *s = path;
        while ((BYTE)*path >= ' ' && *path != '/' && *path != '\\') path++;
        UINT len = (UINT)(path - s);
        if (len == 1 && s[0] == '.') continue;
        if (len == 2 && s[0] == '.' && s[1] == '.') {
            while (n > 0 && buf[n - 1] != '/') n--;
            // Removes the slash as well, so that the buffer again ends with a name. At the root n
            // is already 0, and ".." changes nothing.
            if (n > 0) n--;
            continue;
        }
        // Counts the slash before the name and the final zero, so both still fit into the buffer.
        if (n + 1 + len + 1 > FF_MAX_PATH) return FR_INVALID_NAME;
        buf[n++] = '/';
        memcpy(buf + n, s, len);
        n += len;
    }
    buf[n] = 0;
    return FR_OK;
}

// Walks `path` from the root. On success dp is at the entry of the last component (dp->fn has
// NS_NONAME for the root itself); FR_NO_FILE means the last component is missing in directory dp.
FRESULT follow_path(FF_DIR *dp, const char *path) {
    FATFS *fs = dp->obj.fs = dp->obj.fs;
    FRESULT res = normalise_path(fs, path);
    if (res != FR_OK) return res;
    dp->obj = root_obj(fs);
    dp->blk_ofs = 0xFFFFFFFF;
    const char *p = fs->pathbuf;
    // Notes whether the path leads through the directory that starts at guard_clst; 0 turns the
    // check off. The flag is only ever set here, so whoever uses it has to clear it before the
    // walk.
    if (fs->guard_clst && dp->obj.sclust == fs->guard_clst) fs->guard_hit = 1;
    if (*p == 0) {
        dp->fn[NSFLAG] = NS_NONAME;
        return dir_sdi(dp, 0);
    }
    for (;;) {
        res = create_name(dp, &p);
        if (res != FR_OK) break;
        res = dir_find(dp);
        BYTE ns = dp->fn[NSFLAG];
        if (res != FR_OK) {
            // Only a missing last component gives FR_NO_FILE. Callers that create entries rely on
            // this: dp then stands for an existing directory, and lfnbuf and dp->fn hold the new
            // name.
            if (res == FR_NO_FILE && !(ns & NS_LAST)) res = FR_NO_PATH;
            break;
        }
        if (ns & NS_LAST) break;
        FFOBJID sub;
        obj_from_entry(dp, &sub);
        if (!(sub.attr & AM_DIR)) {
            res = FR_NO_PATH;
            break;
        }
        // On FAT, cluster 0 stands for the root and is replaced below where the root has a real
        // cluster. On exFAT a directory must have a cluster, so 0 is damage there.
        if (sub.sclust == 0xFFFFFFFF || (sub.sclust == 0 && fs->fs_type == FS_EXFAT)) {
            res = FR_INT_ERR;
            break;
        }
        if (fs->guard_clst && sub.sclust == fs->guard_clst) fs->guard_hit = 1;
        dp->obj = sub;
        if (sub.sclust == 0 && fs->fs_type >= FS_FAT32) dp->obj.sclust = fs->dirbase_clst;
    }
    return res;
}

// ---------------------------------------------------------------------------------------------
// Mounting

// 0: FAT boot sector, 1: exFAT boot sector, 2: valid signature but no volume, 3: no signature, 4: disk error.
static int check_fs(FATFS *fs, LBA_t sect) {
    // Forgets the window without writing it, so that the sector is really read from the disk.
    fs->wflag = 0;
    fs->winsect = 0xFFFFFFFF;
    if (move_window(fs, sect) != FR_OK) return 4;
    const BYTE *b = fs->win;
    WORD sig = ld_word(b + 510);
    if (sig == 0xAA55 && !memcmp(b + 3, "EXFAT   ", 8)) return 1;
    if (b[0] == 0xEB || b[0] == 0xE9 || b[0] == 0xE8) {
        if (sig == 0xAA55 && !memcmp(b + 82, "FAT32   ", 8)) return 0;
        WORD bps = ld_word(b + 11);
        BYTE spc = b[13];
        bool sized = (ld_word(b + 19) != 0 || ld_dword(b + 32) != 0) && (ld_word(b + 22) != 0 || ld_dword(b + 36) != 0);
        // The subtraction wraps for 0, so a single comparison accepts just 1 or 2 FATs. The
        // cluster size must be a power of two. A partition table can carry the same signature but
        // is not expected to pass these tests, and then mount_volume looks into its entries.
        if (bps == SS && spc && !(spc & (spc - 1)) && ld_word(b + 14) != 0 && (BYTE)(b[16] - 1) <= 1 && sized) {
            return 0;
        }
    }
    return sig == 0xAA55 ? 2 : 3;
}

static FRESULT mount_exfat(FATFS *fs, LBA_t bsect) {
    const BYTE *b = fs->win;
    // FAT volumes keep their layout fields in these bytes and exFAT requires zeros, so a FAT boot
    // sector cannot pass as exFAT.
    for (int i = 11; i < 64; i++)
        if (b[i]) return FR_NO_FILESYSTEM;
    if (ld_word(b + 104) != 0x100) return FR_NO_FILESYSTEM;
    if (b[108] != 9) return FR_NO_FILESYSTEM;
    if (b[109] > 16) return FR_NO_FILESYSTEM;
    if (b[110] != 1 && b[110] != 2) return FR_NO_FILESYSTEM;
    QWORD vlen = ld_qword(b + 72);
    if (vlen > 0xFFFFFFFFull - bsect || vlen < 1024) return FR_NO_FILESYSTEM;
    DWORD fatoff = ld_dword(b + 80), fatlen = ld_dword(b + 84), heapoff = ld_dword(b + 88);
    DWORD nclst = ld_dword(b + 92), root = ld_dword(b + 96);
    fs->csize = (WORD)(1u << b[109]);
    fs->n_fats = 1;
    if (nclst == 0 || nclst > 0x7FFFFFFD) return FR_NO_FILESYSTEM;
    // A FAT sector holds 128 entries, and there are two more entries than clusters. 1000 clusters
    // need 1002 entries, so 8 sectors. The products are taken in 64 bits, so that damaged fields
    // cannot wrap into range.
    if (fatoff < 24 || fatlen == 0 || (QWORD)fatlen * (SS / 4) < (QWORD)nclst + 2) return FR_NO_FILESYSTEM;
    if ((QWORD)fatoff + fatlen > heapoff || (QWORD)heapoff + (QWORD)nclst * fs->csize > vlen) return FR_NO_FILESYSTEM;
    fs->n_fatent = nclst + 2;
    fs->volbase = bsect;
    fs->fatbase = bsect + fatoff;
    fs->database = bsect + heapoff;
    fs->fsize = fatlen;
    if (root < 2 || root >= fs->n_fatent) return FR_NO_FILESYSTEM;
    fs->dirbase_clst = root;
    fs->dirbase = clst2sect(fs, root);
    // Set for the time being because the directory functions below choose their method by it. It
    // is cleared after the search and set again only once a usable bitmap entry has been found, so
    // a failed mount does not look like a mounted one.
    fs->fs_type = FS_EXFAT;
    // Find the allocation bitmap in the root directory; it must be contiguous.
    FF_DIR dj;
    memset(&dj, 0, sizeof dj);
    dj.obj = root_obj(fs);
    FRESULT res = dir_sdi(&dj, 0);
    DWORD bclst = 0;
    QWORD blen = 0;
    while (res == FR_OK) {
        if ((res = move_window(fs, dj.sect)) != FR_OK) break;
        BYTE t = dj.dir[0];
        if (t == 0) {
            res = FR_NO_FILE;
            break;
        }
        if (t == ET_BITMAP && !(dj.dir[1] & 1)) {
            bclst = ld_dword(dj.dir + 20);
            blen = ld_qword(dj.dir + 24);
            break;
        }
        res = dir_next(&dj, 0);
    }
    fs->fs_type = 0;
    if (res == FR_DISK_ERR) return res;
    if (res != FR_OK || bclst < 2 || bclst >= fs->n_fatent || blen < (nclst + 7) / 8) return FR_NO_FILESYSTEM;
    fs->fs_type = FS_EXFAT;
    FFOBJID bo;
    memset(&bo, 0, sizeof bo);
    bo.fs = fs;
    // 100000 clusters need 12500 bytes of bitmap, which is 4 clusters of 4096 bytes. They must
    // follow each other because bitmap_get and bitmap_set compute the sector from bitbase without
    // asking the FAT.
    DWORD need = (DWORD)(((nclst + 7) / 8 + clust_bytes(fs) - 1) / clust_bytes(fs));
    DWORD c = bclst;
    for (DWORD i = 1; i < need; i++) {
        DWORD nx = get_fat(&bo, c);
        if (nx != c + 1) {
            fs->fs_type = 0;
            return nx == 0xFFFFFFFF ? FR_DISK_ERR : FR_NO_FILESYSTEM;
        }
        c = nx;
    }
    if (bclst + need > fs->n_fatent) {
        fs->fs_type = 0;
        return FR_NO_FILESYSTEM;
    }
    fs->bitbase = clst2sect(fs, bclst);
    fs->last_clst = 0xFFFFFFFF;
    fs->free_clst = 0xFFFFFFFF;
    fs->fsi_flag = 0x80;
    return FR_OK;
}

static FRESULT mount_fat(FATFS *fs, LBA_t bsect) {
    const BYTE *b = fs->win;
    if (ld_word(b + 11) != SS) return FR_NO_FILESYSTEM;
    DWORD fasize = ld_word(b + 22);
    if (fasize == 0) fasize = ld_dword(b + 36);
    fs->fsize = fasize;
    fs->n_fats = b[16];
    if (fs->n_fats != 1 && fs->n_fats != 2) return FR_NO_FILESYSTEM;
    fs->csize = b[13];
    if (fs->csize == 0 || (fs->csize & (fs->csize - 1))) return FR_NO_FILESYSTEM;
    fs->n_rootdir = ld_word(b + 17);
    if (fs->n_rootdir % (SS / 32)) return FR_NO_FILESYSTEM;
    DWORD tsect = ld_word(b + 19);
    if (tsect == 0) tsect = ld_dword(b + 32);
    WORD nrsv = ld_word(b + 14);
    if (nrsv == 0 || fasize == 0) return FR_NO_FILESYSTEM;
    QWORD sysect = (QWORD)nrsv + (QWORD)fasize * fs->n_fats + fs->n_rootdir / (SS / 32);
    if (tsect < sysect) return FR_NO_FILESYSTEM;
    DWORD nclst = (DWORD)((tsect - sysect) / fs->csize);
    if (nclst == 0) return FR_NO_FILESYSTEM;
    // The number of clusters alone decides the type. With 20480 sectors, 1 reserved, two FATs of
    // 20 and 512 root entries, 73 sectors are overhead, and clusters of 4 sectors give 5101, so
    // FAT16.
    BYTE fmt = nclst < 4085 ? FS_FAT12 : nclst < 65525 ? FS_FAT16 : FS_FAT32;
    if (nclst > 0x0FFFFFF5) return FR_NO_FILESYSTEM;
    fs->n_fatent = nclst + 2;
    fs->volbase = bsect;
    fs->fatbase = bsect + nrsv;
    fs->database = bsect + (LBA_t)sysect;
    QWORD need;
    if (fmt == FS_FAT32) {
        if (ld_word(b + 42) != 0 || fs->n_rootdir != 0 || ld_word(b + 22) != 0) return FR_NO_FILESYSTEM;
        fs->dirbase_clst = ld_dword(b + 44);
        if (fs->dirbase_clst < 2 || fs->dirbase_clst >= fs->n_fatent) return FR_NO_FILESYSTEM;
        fs->dirbase = 0;
        need = (QWORD)fs->n_fatent * 4;
    } else {
        if (fs->n_rootdir == 0) return FR_NO_FILESYSTEM;
        fs->dirbase = fs->fatbase + fasize * fs->n_fats;
        fs->dirbase_clst = 0;
        // FAT12 needs one and a half bytes for each entry, rounded up: 101 entries take 152 bytes.
        // A FAT too short for its clusters is refused, since its last entries would lie in the
        // sectors behind it.
        need = (fmt == FS_FAT16) ? (QWORD)fs->n_fatent * 2 : ((QWORD)fs->n_fatent * 3 + 1) / 2;
    }
    if ((QWORD)fasize * SS < need) return FR_NO_FILESYSTEM;
    fs->last_clst = fs->free_clst = 0xFFFFFFFF;
    fs->fsi_flag = 0x80;
    // Comes after every boot sector field has been used, because the window is replaced here. The
    // free count and the search hint are optional: values out of range stay unknown, and a sector
    // that cannot be read or recognised does not stop the mount.
    if (fmt == FS_FAT32 && ld_word(b + 48) == 1 && move_window(fs, bsect + 1) == FR_OK) {
        const BYTE *f = fs->win;
        if (ld_dword(f) == 0x41615252 && ld_dword(f + 484) == 0x61417272 && ld_dword(f + 508) == 0xAA550000) {
            fs->fsi_flag = 0;
            DWORD fc = ld_dword(f + 488), nx = ld_dword(f + 492);
            if (fc <= nclst) fs->free_clst = fc;
            if (nx >= 2 && nx < fs->n_fatent) fs->last_clst = nx;
        }
    }
    fs->fs_type = fmt;
    return FR_OK;
}

static FRESULT mount_volume(FATFS *fs) {
    fs->fs_type = 0;
    // Files and directories remember the id they were opened under, so raising it makes validate
    // refuse those from before this mount.
    fs->id++;
    fs->wflag = 0;
    fs->winsect = 0xFFFFFFFF;
    fs->cwd[0] = 0;
    fs->guard_clst = 0;
    if (!fs->disk) return FR_INVALID_DRIVE;
    DSTATUS st = 0;
    if (disk_ioctl(fs, IOCTL_INIT, &st) != RES_OK || (st & STA_NOINIT)) return FR_NOT_READY;
    WORD ss = 0;
    if (disk_ioctl(fs, GET_SECTOR_SIZE, &ss) == RES_OK && ss != 0 && ss != SS) return FR_NO_FILESYSTEM;
    LBA_t bsect = 0;
    int fmt = 3;
    if (fs->part == 0) fmt = check_fs(fs, 0);
    if (fmt == 4) return FR_DISK_ERR;
    if (fs->part != 0 || fmt >= 2) {
        // A partition table: the entry asked for, or the first that holds a volume.
        if (fs->part > 4) return FR_INVALID_DRIVE;
        if (move_window(fs, 0) != FR_OK) return FR_DISK_ERR;
        if (ld_word(fs->win + 510) != 0xAA55) return FR_NO_FILESYSTEM;
        // The four starts are copied first, because check_fs moves the window away from the
        // partition table.
        LBA_t starts[4];
        for (int i = 0; i < 4; i++) {
            const BYTE *pe = fs->win + 446 + 16 * i;
            starts[i] = pe[4] ? ld_dword(pe + 8) : 0;
        }
        fmt = 3;
        // With part 2 only the second entry is tried; with part 0 all four are, until one holds a
        // volume. A disk error ends the search too, rather than being taken for an empty
        // partition.
        for (int i = (fs->part ? fs->part - 1 : 0); i < (fs->part ? fs->part : 4); i++) {
            if (!starts[i]) continue;
            bsect = starts[i];
            fmt = check_fs(fs, bsect);
            if (fmt <= 1 || fmt == 4) break;
        }
    }
    if (fmt == 4) return FR_DISK_ERR;
    if (fmt >= 2) return FR_NO_FILESYSTEM;
    FRESULT res = (fmt == 1) ? mount_exfat(fs, bsect) : mount_fat(fs, bsect);
    if (res != FR_OK) fs->fs_type = 0;
    return res;
}

// Every call starts here: mounts a volume not yet mounted and, for writes, checks write protection.
FRESULT check_volume(FATFS *fs, int write) {
    if (!fs) return FR_INVALID_OBJECT;
    // The volume mounts itself on first use, and again on the next call after f_umount, which sets
    // fs_type to 0.
    if (!fs->fs_type) {
        FRESULT res = mount_volume(fs);
        if (res != FR_OK) return res;
    }
    if (write) {
        // Asked again for every writing call, since the answer can change while the volume is
        // mounted: it depends on who may write the filesystem at that moment.
        DSTATUS st = 0;
        if (disk_ioctl(fs, IOCTL_STATUS, &st) != RES_OK || (st & STA_NOINIT)) return FR_NOT_READY;
        if (st & STA_PROTECT) return FR_WRITE_PROTECTED;
    }
    return FR_OK;
}

// Mounts if needed (checking write protection for writes) and walks `path` (see follow_path).
FRESULT find_path(FATFS *fs, FF_DIR *dj, const char *path, int write) {
    FRESULT res = check_volume(fs, write);
    if (res != FR_OK) return res;
    memset(dj, 0, sizeof *dj);
    dj->obj.fs = fs;
    return follow_path(dj, path);
}

FRESULT validate(FFOBJID *obj) {
    // The id check catches an object that outlived its volume: both mounting and unmounting raise
    // the number.
    if (!obj || !obj->fs || !obj->fs->fs_type || obj->id != obj->fs->id) return FR_INVALID_OBJECT;
    return FR_OK;
}

}  // namespace ff

using namespace ff;

// ---------------------------------------------------------------------------------------------
// Volume calls

static FRESULT f_mount_unlocked(FATFS *fs) {
    if (!fs) return FR_INVALID_OBJECT;
    // Mounts afresh even if the volume is already mounted, and drops a changed window without
    // writing it. A volume in use therefore has to go through f_umount first.
    return mount_volume(fs);
}

static FRESULT f_umount_unlocked(FATFS *fs) {
    if (!fs) return FR_INVALID_OBJECT;
    // The volume counts as unmounted even when the sync fails, and the error is still answered.
    // Files still open are not synced here, and their objects become invalid with the new id.
    FRESULT res = fs->fs_type ? sync_fs(fs) : FR_OK;
    fs->fs_type = 0;
    fs->id++;
    return res;
}

static FRESULT f_getfree_unlocked(FATFS *fs, DWORD *nclst) {
    FRESULT res = check_volume(fs, 0);
    if (res != FR_OK) return res;
    // Counting reads the whole bitmap or FAT, so it is done only while the count is unknown. The
    // result is kept and then adjusted by free_count_add, and on FAT32 with a usable information
    // sector the next sync saves it.
    if (fs->free_clst > fs->n_fatent - 2) {
        DWORD nfree = 0;
        if (fs->fs_type == FS_EXFAT) {
            DWORD nbits = fs->n_fatent - 2;
            for (DWORD i = 0; i < nbits;) {
                // With 5000 clusters the first sector gives 4096 bits and the second the remaining
                // 904; the tests on nbits stop before the unused bits of the last byte.
                if ((res = move_window(fs, fs->bitbase + i / (SS * 8))) != FR_OK) return res;
                for (UINT k = i / 8 % SS; k < SS && i < nbits; k++) {
                    BYTE bm = fs->win[k];
                    for (int bit = 0; bit < 8 && i < nbits; bit++, i++)
                        if (!(bm >> bit & 1)) nfree++;
                }
            }
        } else {
            FFOBJID o = root_obj(fs);
            for (DWORD c = 2; c < fs->n_fatent; c++) {
                DWORD v = get_fat(&o, c);
                if (v == 0xFFFFFFFF) return FR_DISK_ERR;
                if (v == 0) nfree++;
            }
        }
        fs->free_clst = nfree;
        fs->fsi_flag |= 1;
    }
    *nclst = fs->free_clst;
    return FR_OK;
}

static FRESULT find_label(FATFS *fs, FF_DIR *dj) {
    memset(dj, 0, sizeof *dj);
    dj->obj = root_obj(fs);
    FRESULT res = dir_sdi(dj, 0);
    // Leaves dj on the label entry with its sector in the window. Without a label the answer is
    // FR_NO_FILE and dj->sect is 0, and f_setlabel relies on that.
    if (res == FR_OK) res = dir_read(dj, 1);
    return res;
}

static FRESULT f_getlabel_unlocked(FATFS *fs, TCHAR *label, DWORD *vsn) {
    FRESULT res = check_volume(fs, 0);
    if (res != FR_OK) return res;
    if (label) {
        label[0] = 0;
        FF_DIR dj;
        res = find_label(fs, &dj);
        if (res == FR_OK) {
            if (fs->fs_type == FS_EXFAT) {
                WCHAR w[12];
                // The entry's own count is limited to 11, so a damaged one cannot run past the
                // array. On exFAT the caller's buffer must hold 34 bytes: 11 characters of up to 3
                // bytes and the zero.
                UINT n = dj.dir[1] > 11 ? 11 : dj.dir[1];
                for (UINT i = 0; i < n; i++) w[i] = ld_word(dj.dir + 2 + 2 * i);
                w[n] = 0;
                utf16_to_utf8(w, label, 34);
            } else {
                UINT n = 0;
                for (UINT i = 0; i < 11; i++) label[n++] = (char)(dj.dir[i] >= 0x80 ? '_' : dj.dir[i]);
                while (n && label[n - 1] == ' ') n--;
                label[n] = 0;
            }
        } else if (res == FR_NO_FILE) {
            res = FR_OK;
        }
        if (res != FR_OK) return res;
    }
    if (vsn) {
        if ((res = move_window(fs, fs->volbase)) != FR_OK) return res;
        // The serial number lies at a different place in the boot sector for exFAT, FAT32 and
        // FAT12/16.
        UINT at = fs->fs_type == FS_EXFAT ? 100 : fs->fs_type == FS_FAT32 ? 67 : 39;
        *vsn = ld_dword(fs->win + at);
    }
    return FR_OK;
}

static FRESULT f_setlabel_unlocked(FATFS *fs, const TCHAR *label) {
    FRESULT res = check_volume(fs, 1);
    if (res != FR_OK) return res;
    BYTE name[22];
    UINT n = 0;
    const char *p = label;
    if (fs->fs_type == FS_EXFAT) {
        while (*p) {
            DWORD c = utf8_next(&p);
            if (c == 0xFFFFFFFF || c < 0x20 || c >= 0x10000 || (c < 0x80 && strchr("\"*/:<>?\\|\x7F", (int)c))
                || n >= 11)
                return FR_INVALID_NAME;
            st_word(name + 2 * n++, (WORD)c);
        }
        while (n && ld_word(name + 2 * (n - 1)) == ' ') n--;
    } else {
        memset(name, ' ', 11);
        while (*p) {
            DWORD c = utf8_next(&p);
            if (c == 0xFFFFFFFF || c < 0x20 || c >= 0x80 || strchr("\"*+,./:;<=>?[\\]|\x7F", (int)c) || n >= 11)
                return FR_INVALID_NAME;
            if (c >= 'a' && c <= 'z') c -= 0x20;
            name[n++] = (BYTE)c;
        }
        while (n && name[n - 1] == ' ') n--;
        if (name[0] == ' ' && n) return FR_INVALID_NAME;
    }
    FF_DIR dj;
    res = find_label(fs, &dj);
    if (res != FR_OK && res != FR_NO_FILE) return res;
    if (res == FR_NO_FILE) {
        // Removing a label that does not exist is a success. dj.sect is 0 after the failed search,
        // so the block that changes the entry is skipped.
        if (n == 0) {
            res = FR_OK;
        } else {
            dj.obj = root_obj(fs);
            res = dir_alloc(&dj, 1);
            if (res == FR_OK && (res = move_window(fs, dj.sect)) == FR_OK) {
                memset(dj.dir, 0, 32);
                if (fs->fs_type == FS_EXFAT) {
                    dj.dir[0] = ET_VLABEL;
                } else {
                    dj.dir[DIR_Attr] = AM_VOL;
                    st_dword(dj.dir + DIR_ModTime, get_fattime(fs));
                }
                // The fresh entry is still only blank in the window. This result sends it through
                // the same block as an existing label, which fills it in, marks the window changed
                // and sets the result to FR_OK.
                res = FR_NO_FILE;
            }
        }
    }
    if (res == FR_NO_FILE || res == FR_OK) {
        if (dj.sect && (res = move_window(fs, dj.sect)) == FR_OK) {
            if (fs->fs_type == FS_EXFAT) {
                dj.dir[0] = ET_VLABEL;
                dj.dir[1] = (BYTE)n;
                memset(dj.dir + 2, 0, 22);
                memcpy(dj.dir + 2, name, 2 * n);
            } else if (n == 0) {
                // An empty label deletes the entry on FAT. On exFAT the entry stays, with a
                // character count of 0.
                dj.dir[0] = DDEM;
            } else {
                memcpy(dj.dir, name, 11);
                st_dword(dj.dir + DIR_ModTime, get_fattime(fs));
            }
            fs->wflag = 1;
        }
    }
    if (res != FR_OK) return res;
    if (fs->fs_type != FS_EXFAT) {
        // The boot sector keeps a copy of the label (FAT32 also in its backup boot sector).
        const char *none = "NO NAME    ";
        UINT at = fs->fs_type == FS_FAT32 ? 71 : 43;
        for (int copy = 0; copy < (fs->fs_type == FS_FAT32 ? 2 : 1); copy++) {
            if ((res = move_window(fs, fs->volbase + (copy ? 6 : 0))) != FR_OK) return res;
            // The label field exists only when this signature stands five bytes before it, with
            // the four-byte serial number between them. Without it the copy is left out, and the
            // directory entry alone holds the label.
            if (fs->win[at - 5] != 0x29) break;  // no extended boot signature: no label field
            memcpy(fs->win + at, n ? (const char *)name : none, 11);
            fs->wflag = 1;
        }
    }
    return sync_fs(fs);
}

// The calls: each holds its volume for its whole run.
FRESULT f_mount(FATFS *fs) { return ff::locked(fs, f_mount_unlocked, fs); }

FRESULT f_umount(FATFS *fs) { return ff::locked(fs, f_umount_unlocked, fs); }

FRESULT f_getfree(FATFS *fs, DWORD *nclst) { return ff::locked(fs, f_getfree_unlocked, fs, nclst); }

FRESULT f_getlabel(FATFS *fs, TCHAR *label, DWORD *vsn) { return ff::locked(fs, f_getlabel_unlocked, fs, label, vsn); }

FRESULT f_setlabel(FATFS *fs, const TCHAR *label) { return ff::locked(fs, f_setlabel_unlocked, fs, label); }
