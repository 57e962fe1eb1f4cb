// The FAT engine's file and directory calls (f_open .. f_utime), over the volume, chain and
// directory routines of ff.cpp.
//
// A FIL's `clust` is the cluster holding byte fptr - 1 when fptr is on a cluster boundary, else the
// cluster holding fptr; `sect` is the sector holding fptr when fptr is not on a sector boundary.
#include "lib/fatfs/ff_internal.h"

using namespace ff;

// ---------------------------------------------------------------------------------------------
// Files

static void fill_sfn_template(FATFS *fs, BYTE *ent, BYTE attr, DWORD clst, DWORD size) {
    memset(ent, 0, 32);
    DWORD tm = get_fattime(fs);
    ent[DIR_Attr] = attr;
    st_dword(ent + DIR_CrtTime, tm);
    st_word(ent + DIR_LstAccDate, (WORD)(tm >> 16));
    st_dword(ent + DIR_ModTime, tm);
    st_word(ent + DIR_FstClusLO, (WORD)clst);
    st_word(ent + DIR_FstClusHI, (WORD)(clst >> 16));
    st_dword(ent + DIR_FileSize, size);
}

static void fill_xdir_new(FATFS *fs, BYTE attr, DWORD clst, QWORD size) {
    BYTE *dirb = fs->dirbuf;
    DWORD tm = get_fattime(fs);
    dirb[XDIR_Attr] = attr;
    st_dword(dirb + XDIR_CrtTime, tm);
    st_dword(dirb + XDIR_ModTime, tm);
    st_dword(dirb + XDIR_AccTime, tm);
    dirb[XDIR_GenFlags] = 1;
    st_dword(dirb + XDIR_FstClus, clst);
    st_qword(dirb + XDIR_FileSize, size);
    st_qword(dirb + XDIR_ValidFileSize, size);
}

static FRESULT f_lseek_unlocked(FIL *fp, FSIZE_t ofs);

static FRESULT f_open_unlocked(FATFS *fs, FIL *fp, const TCHAR *path, BYTE mode) {
    if (!fp) return FR_INVALID_OBJECT;
    fp->obj.fs = nullptr;
    mode &= FA_READ | FA_WRITE | FA_CREATE_ALWAYS | FA_CREATE_NEW | FA_OPEN_ALWAYS | FA_OPEN_APPEND;
    FF_DIR dj;
    FRESULT res = find_path(fs, &dj, path, mode & (FA_WRITE | FA_CREATE_ALWAYS | FA_OPEN_ALWAYS | FA_CREATE_NEW));
    if (res == FR_OK && (dj.fn[NSFLAG] & NS_NONAME)) res = FR_INVALID_NAME;
    FFOBJID o;
    // A created or truncated file has a changed directory entry that its close must write out, even
    // when no data is written.
    bool entry_changed = false;
    if (mode & (FA_CREATE_ALWAYS | FA_OPEN_ALWAYS | FA_CREATE_NEW)) {
        if (res == FR_NO_FILE) {
            entry_changed = true;
            if (fs->fs_type == FS_EXFAT) {
                res = dir_register(&dj, nullptr);
                if (res == FR_OK) {
                    fill_xdir_new(fs, AM_ARC, 0, 0);
                    res = store_xdir(&dj);
                    if (res == FR_OK) {
                        DWORD at = dj.blk_ofs;
                        res = dir_sdi(&dj, at);
                        dj.blk_ofs = at;
                    }
                }
            } else {
                BYTE ent[32];
                fill_sfn_template(fs, ent, AM_ARC, 0, 0);
                res = dir_register(&dj, ent);
            }
            if (res == FR_OK) {
                obj_from_entry(&dj, &o);
                o.sclust = 0;
                o.objsize = o.vdl = 0;
                o.attr = AM_ARC;
            }
        } else if (res == FR_OK) {
            obj_from_entry(&dj, &o);
            if (o.attr & (AM_RDO | AM_DIR))
                res = FR_DENIED;
            else if (mode & FA_CREATE_NEW)
                res = FR_EXIST;
            if (res == FR_OK && (mode & FA_CREATE_ALWAYS)) {
                // Truncate: the entry forgets the chain first, then the chain is freed.
                entry_changed = true;
                DWORD old = o.sclust;
                FFOBJID oldo = o;
                DWORD tm = get_fattime(fs);
                if (fs->fs_type == FS_EXFAT) {
                    BYTE *dirb = fs->dirbuf;
                    dirb[XDIR_Attr] = AM_ARC;
                    st_dword(dirb + XDIR_CrtTime, tm);
                    st_dword(dirb + XDIR_ModTime, tm);
                    dirb[XDIR_GenFlags] = 1;
                    st_dword(dirb + XDIR_FstClus, 0);
                    st_qword(dirb + XDIR_FileSize, 0);
                    st_qword(dirb + XDIR_ValidFileSize, 0);
                    res = store_xdir(&dj);
                } else {
                    dj.dir[DIR_Attr] = AM_ARC;
                    st_dword(dj.dir + DIR_CrtTime, tm);
                    st_dword(dj.dir + DIR_ModTime, tm);
                    st_clust(fs, dj.dir, 0);
                    st_dword(dj.dir + DIR_FileSize, 0);
                    fs->wflag = 1;
                }
                o.sclust = 0;
                o.objsize = o.vdl = 0;
                o.stat = 0;
                o.attr = AM_ARC;
                if (res == FR_OK && old && old != 0xFFFFFFFF) {
                    res = sync_window(fs);
                    if (res == FR_OK) res = remove_chain(&oldo, old, 0);
                }
            }
        }
    } else if (res == FR_OK) {
        obj_from_entry(&dj, &o);
        if (o.attr & AM_DIR)
            res = FR_NO_FILE;
        else if ((mode & FA_WRITE) && (o.attr & AM_RDO))
            res = FR_DENIED;
    }
    if (res != FR_OK) return res;
    fp->obj = o;
    fp->flag = (BYTE)(mode | (entry_changed ? FA_MODIFIED : 0));
    fp->err = 0;
    fp->fptr = 0;
    fp->clust = 0;
    fp->sect = 0;
    fp->cltbl = nullptr;
    if (fs->fs_type != FS_EXFAT) fp->obj.vdl = fp->obj.objsize;
    if (mode & 0x20) {  // append
        res = f_lseek_unlocked(fp, fp->obj.objsize);
        if (res != FR_OK) fp->obj.fs = nullptr;
    }
    return res;
}

static DWORD clmt_clust(FIL *fp, FSIZE_t ofs) {
    DWORD *tbl = fp->cltbl + 1;
    DWORD cl = (DWORD)(ofs / SS / fp->obj.fs->csize);
    for (;;) {
        DWORD ncl = *tbl++;
        if (!ncl) return 0;
        if (cl < ncl) break;
        cl -= ncl;
        tbl++;
    }
    return cl + *tbl;
}

#define ABORT(fp, r) \
    do { \
        (fp)->err = (BYTE)(r); \
        return (r); \
    } while (0)

static FRESULT f_read_unlocked(FIL *fp, void *buff, UINT btr, UINT *br) {
    BYTE *rbuff = (BYTE *)buff;
    *br = 0;
    FRESULT res = validate(&fp->obj);
    if (res != FR_OK) return res;
    if (fp->err) return (FRESULT)fp->err;
    if (!(fp->flag & FA_READ)) return FR_DENIED;
    FATFS *fs = fp->obj.fs;
    FSIZE_t remain = fp->obj.objsize - fp->fptr;
    if (fp->fptr > fp->obj.objsize) remain = 0;
    if (btr > remain) btr = (UINT)remain;
    while (btr) {
        UINT rcnt;
        if (fp->fptr % SS == 0) {
            UINT csect = (UINT)(fp->fptr / SS & (fs->csize - 1));
            if (csect == 0) {
                DWORD clst;
                if (fp->fptr == 0) {
                    clst = fp->obj.sclust;
                    if (clst == 0xFFFFFFFF) ABORT(fp, FR_INT_ERR);  // damaged entry
                } else if (fp->cltbl) {
                    clst = clmt_clust(fp, fp->fptr);
                } else {
                    clst = get_fat(&fp->obj, fp->clust);
                }
                if (clst == 0xFFFFFFFF) ABORT(fp, FR_DISK_ERR);
                if (clst < 2 || clst >= fs->n_fatent) ABORT(fp, FR_INT_ERR);
                fp->clust = clst;
            }
            LBA_t sect = clst2sect(fs, fp->clust);
            if (!sect) ABORT(fp, FR_INT_ERR);
            sect += csect;
            UINT cc = btr / SS;
            if (cc && fp->fptr + (FSIZE_t)cc * SS > fp->obj.vdl) cc = 0;
            if (cc) {
                if (csect + cc > fs->csize) cc = fs->csize - csect;
                if (disk_read(fs, rbuff, sect, cc) != RES_OK) ABORT(fp, FR_DISK_ERR);
                if (fs->wflag && fs->winsect - sect < cc) memcpy(rbuff + (fs->winsect - sect) * SS, fs->win, SS);
                rcnt = SS * cc;
                goto next;
            }
            fp->sect = sect;
        }
        rcnt = SS - (UINT)(fp->fptr % SS);
        if (rcnt > btr) rcnt = btr;
        if (fp->fptr >= fp->obj.vdl) {
            memset(rbuff, 0, rcnt);
        } else {
            if ((res = move_window(fs, fp->sect)) != FR_OK) ABORT(fp, res);
            memcpy(rbuff, fs->win + fp->fptr % SS, rcnt);
            if (fp->fptr + rcnt > fp->obj.vdl) {
                UINT keep = (UINT)(fp->obj.vdl - fp->fptr);
                memset(rbuff + keep, 0, rcnt - keep);
            }
        }
    next:
        fp->fptr += rcnt;
        rbuff += rcnt;
        *br += rcnt;
        btr -= rcnt;
    }
    return FR_OK;
}

static FRESULT f_write_unlocked(FIL *fp, const void *buff, UINT btw, UINT *bw) {
    const BYTE *wbuff = (const BYTE *)buff;
    *bw = 0;
    FRESULT res = validate(&fp->obj);
    if (res != FR_OK) return res;
    if (fp->err) return (FRESULT)fp->err;
    if (!(fp->flag & FA_WRITE)) return FR_DENIED;
    FATFS *fs = fp->obj.fs;
    if (fs->fs_type != FS_EXFAT && fp->fptr + btw > 0xFFFFFFFFull) btw = (UINT)(0xFFFFFFFFull - fp->fptr);
    if (fp->obj.sclust == 0xFFFFFFFF) ABORT(fp, FR_INT_ERR);
    while (btw) {
        UINT wcnt;
        if (fp->fptr % SS == 0) {
            UINT csect = (UINT)(fp->fptr / SS & (fs->csize - 1));
            if (csect == 0) {
                DWORD clst;
                if (fp->fptr == 0) {
                    clst = fp->obj.sclust;
                    if (clst == 0) clst = create_chain(&fp->obj, 0);
                } else if (fp->cltbl) {
                    clst = clmt_clust(fp, fp->fptr);
                } else {
                    clst = create_chain(&fp->obj, fp->clust);
                }
                if (clst == 0) break;  // volume full
                if (clst == 1) ABORT(fp, FR_INT_ERR);
                if (clst == 0xFFFFFFFF) ABORT(fp, FR_DISK_ERR);
                if (clst >= fs->n_fatent) ABORT(fp, FR_INT_ERR);
                fp->clust = clst;
                if (fp->obj.sclust == 0) fp->obj.sclust = clst;
                fp->flag |= FA_MODIFIED;
            }
            LBA_t sect = clst2sect(fs, fp->clust);
            if (!sect) ABORT(fp, FR_INT_ERR);
            sect += csect;
            UINT cc = btw / SS;
            if (cc) {
                if (csect + cc > fs->csize) cc = fs->csize - csect;
                if (fs->winsect - sect < cc) {
                    memcpy(fs->win, wbuff + (fs->winsect - sect) * SS, SS);
                    fs->wflag = 0;
                }
                if (disk_write(fs, wbuff, sect, cc) != RES_OK) ABORT(fp, FR_DISK_ERR);
                wcnt = SS * cc;
                goto next;
            }
            if (fp->fptr >= fp->obj.objsize) {
                // A sector beyond the end: nothing in it to keep.
                if ((res = sync_window(fs)) != FR_OK) ABORT(fp, res);
                memset(fs->win, 0, SS);
                fs->winsect = sect;
            }
            fp->sect = sect;
        }
        if ((res = move_window(fs, fp->sect)) != FR_OK) ABORT(fp, res);
        wcnt = SS - (UINT)(fp->fptr % SS);
        if (wcnt > btw) wcnt = btw;
        memcpy(fs->win + fp->fptr % SS, wbuff, wcnt);
        fs->wflag = 1;
    next:
        fp->fptr += wcnt;
        wbuff += wcnt;
        *bw += wcnt;
        btw -= wcnt;
        if (fp->fptr > fp->obj.objsize) fp->obj.objsize = fp->fptr;
        fp->flag |= FA_MODIFIED;
    }
    if (fp->flag & FA_MODIFIED) fp->obj.vdl = fp->obj.objsize;
    return FR_OK;
}

static FRESULT f_sync_unlocked(FIL *fp) {
    FRESULT res = validate(&fp->obj);
    if (res != FR_OK) return res;
    if (!(fp->flag & FA_MODIFIED)) return FR_OK;
    FATFS *fs = fp->obj.fs;
    if ((res = sync_window(fs)) != FR_OK) return res;
    FF_DIR dj;
    if ((res = load_obj_entry(&fp->obj, &dj)) != FR_OK) return res;
    DWORD tm = get_fattime(fs);
    if (fs->fs_type == FS_EXFAT) {
        BYTE *dirb = fs->dirbuf;
        dirb[XDIR_Attr] |= AM_ARC;
        dirb[XDIR_GenFlags] = (BYTE)(1 | (fp->obj.stat & 2));
        st_dword(dirb + XDIR_FstClus, fp->obj.sclust);
        st_qword(dirb + XDIR_FileSize, fp->obj.objsize);
        st_qword(dirb + XDIR_ValidFileSize, fp->obj.objsize);
        st_dword(dirb + XDIR_ModTime, tm);
        dirb[21] = 0;
        res = store_xdir(&dj);
    } else {
        dj.dir[DIR_Attr] |= AM_ARC;
        st_clust(fs, dj.dir, fp->obj.sclust);
        st_dword(dj.dir + DIR_FileSize, (DWORD)fp->obj.objsize);
        st_dword(dj.dir + DIR_ModTime, tm);
        st_word(dj.dir + DIR_LstAccDate, (WORD)(tm >> 16));
        fs->wflag = 1;
    }
    if (res != FR_OK) return res;
    res = sync_fs(fs);
    fp->flag &= (BYTE)~FA_MODIFIED;
    return res;
}

static FRESULT f_close_unlocked(FIL *fp) {
    FRESULT res = f_sync_unlocked(fp);
    if (res == FR_OK) fp->obj.fs = nullptr;
    return res;
}

static FRESULT f_lseek_unlocked(FIL *fp, FSIZE_t ofs) {
    FRESULT res = validate(&fp->obj);
    if (res != FR_OK) return res;
    if (fp->err) return (FRESULT)fp->err;
    FATFS *fs = fp->obj.fs;
    if (fp->cltbl && ofs == CREATE_LINKMAP) {
        DWORD *tbl = fp->cltbl;
        DWORD tlen = *tbl++, ulen = 2;
        DWORD cl = fp->obj.sclust, guard = 0;
        if (cl != 0) {
            do {
                DWORD tcl = cl, ncl = 0, pcl;
                ulen += 2;
                do {
                    pcl = cl;
                    ncl++;
                    cl = get_fat(&fp->obj, cl);
                    if (cl <= 1) ABORT(fp, FR_INT_ERR);
                    if (cl == 0xFFFFFFFF) ABORT(fp, FR_DISK_ERR);
                    if (++guard > fs->n_fatent) ABORT(fp, FR_INT_ERR);
                } while (cl == pcl + 1);
                if (ulen <= tlen) {
                    *tbl++ = ncl;
                    *tbl++ = tcl;
                }
            } while (cl < fs->n_fatent);
        }
        *fp->cltbl = ulen;
        if (ulen <= tlen)
            *tbl = 0;
        else
            res = FR_NOT_ENOUGH_CORE;
        return res;
    }
    if (ofs > fp->obj.objsize && !(fp->flag & FA_WRITE)) ofs = fp->obj.objsize;
    if (fs->fs_type != FS_EXFAT && ofs > 0xFFFFFFFFull) ofs = 0xFFFFFFFFull;
    if (fp->cltbl) {
        if (ofs > fp->obj.objsize) ofs = fp->obj.objsize;  // a mapped file does not grow
        fp->fptr = ofs;
        fp->sect = 0;
        if (ofs) {
            fp->clust = clmt_clust(fp, ofs - 1);
            LBA_t dsc = clst2sect(fs, fp->clust);
            if (!dsc) ABORT(fp, FR_INT_ERR);
            dsc += (LBA_t)((ofs - 1) / SS & (fs->csize - 1));
            if (ofs % SS) fp->sect = dsc;
        }
        return FR_OK;
    }
    FSIZE_t ifptr = fp->fptr;
    fp->fptr = 0;
    LBA_t nsect = 0;
    if (ofs > 0) {
        DWORD bcs = clust_bytes(fs);
        DWORD clst;
        if (ifptr > 0 && (ofs - 1) / bcs >= (ifptr - 1) / bcs) {
            fp->fptr = (ifptr - 1) & ~(FSIZE_t)(bcs - 1);
            ofs -= fp->fptr;
            clst = fp->clust;
        } else {
            clst = fp->obj.sclust;
            if (clst == 0) {
                if (fp->flag & FA_WRITE) {
                    clst = create_chain(&fp->obj, 0);
                    if (clst == 1) ABORT(fp, FR_INT_ERR);
                    if (clst == 0xFFFFFFFF) ABORT(fp, FR_DISK_ERR);
                    fp->obj.sclust = clst;
                    if (clst) fp->flag |= FA_MODIFIED;
                }
            }
            fp->clust = clst;
        }
        if (clst != 0) {
            if (clst < 2 || clst >= fs->n_fatent) ABORT(fp, FR_INT_ERR);
            while (ofs > bcs) {
                ofs -= bcs;
                fp->fptr += bcs;
                if (fp->flag & FA_WRITE) {
                    if (fp->fptr > fp->obj.objsize) {
                        fp->obj.objsize = fp->fptr;
                        fp->flag |= FA_MODIFIED;
                    }
                    clst = create_chain(&fp->obj, clst);
                    if (clst == 0) {
                        ofs = 0;
                        break;
                    }
                } else {
                    clst = get_fat(&fp->obj, clst);
                }
                if (clst == 0xFFFFFFFF) ABORT(fp, FR_DISK_ERR);
                if (clst <= 1 || clst >= fs->n_fatent) ABORT(fp, FR_INT_ERR);
                fp->clust = clst;
            }
            fp->fptr += ofs;
            if (ofs % SS) {
                nsect = clst2sect(fs, clst);
                if (!nsect) ABORT(fp, FR_INT_ERR);
                nsect += (LBA_t)(ofs / SS);
            }
        }
    }
    if (fp->fptr > fp->obj.objsize) {
        fp->obj.objsize = fp->fptr;
        fp->flag |= FA_MODIFIED;
    }
    if (fp->flag & FA_MODIFIED) fp->obj.vdl = fp->obj.objsize;
    fp->sect = nsect;
    return FR_OK;
}

static FRESULT f_truncate_unlocked(FIL *fp) {
    FRESULT res = validate(&fp->obj);
    if (res != FR_OK) return res;
    if (fp->err) return (FRESULT)fp->err;
    if (!(fp->flag & FA_WRITE)) return FR_DENIED;
    if (fp->fptr >= fp->obj.objsize) return FR_OK;
    if (fp->obj.sclust == 0xFFFFFFFF) ABORT(fp, FR_INT_ERR);
    if (fp->fptr == 0) {
        res = remove_chain(&fp->obj, fp->obj.sclust, 0);
        fp->obj.sclust = 0;
        fp->obj.stat = 0;
    } else {
        DWORD ncl = get_fat(&fp->obj, fp->clust);
        res = FR_OK;
        if (ncl == 0xFFFFFFFF) res = FR_DISK_ERR;
        if (ncl == 1) res = FR_INT_ERR;
        if (res == FR_OK && ncl < fp->obj.fs->n_fatent) res = remove_chain(&fp->obj, ncl, fp->clust);
    }
    fp->obj.objsize = fp->obj.vdl = fp->fptr;
    fp->flag |= FA_MODIFIED;
    if (res != FR_OK) ABORT(fp, res);
    return FR_OK;
}

// ---------------------------------------------------------------------------------------------
// Directories

static FRESULT f_opendir_unlocked(FATFS *fs, FF_DIR *dp, const TCHAR *path) {
    if (!dp) return FR_INVALID_OBJECT;
    dp->obj.fs = nullptr;
    FF_DIR dj;
    FRESULT res = find_path(fs, &dj, path, 0);
    if (res == FR_OK) {
        if (!(dj.fn[NSFLAG] & NS_NONAME)) {
            FFOBJID sub;
            obj_from_entry(&dj, &sub);
            if (!(sub.attr & AM_DIR))
                res = FR_NO_PATH;
            else if (sub.sclust == 0xFFFFFFFF || (sub.sclust == 0 && fs->fs_type == FS_EXFAT))
                res = FR_INT_ERR;
            else {
                dj.obj = sub;
                if (sub.sclust == 0 && fs->fs_type >= FS_FAT32) dj.obj.sclust = fs->dirbase_clst;
            }
        }
    }
    if (res == FR_NO_FILE) res = FR_NO_PATH;
    if (res != FR_OK) return res;
    *dp = dj;
    dp->obj.id = fs->id;
    res = dir_sdi(dp, 0);
    if (res != FR_OK) dp->obj.fs = nullptr;
    return res;
}

static FRESULT f_closedir_unlocked(FF_DIR *dp) {
    FRESULT res = validate(&dp->obj);
    if (res == FR_OK) dp->obj.fs = nullptr;
    return res;
}

static FRESULT f_readdir_unlocked(FF_DIR *dp, FILINFO *fno) {
    FRESULT res = validate(&dp->obj);
    if (res != FR_OK) return res;
    if (!fno) return dir_sdi(dp, 0);
    res = dir_read(dp, 0);
    if (res == FR_NO_FILE) {
        fno->fname[0] = 0;
        return FR_OK;
    }
    if (res != FR_OK) return res;
    get_fileinfo(dp, fno);
    res = dir_next(dp, 0);
    if (res == FR_NO_FILE) res = FR_OK;
    return res;
}

static FRESULT f_stat_unlocked(FATFS *fs, const TCHAR *path, FILINFO *fno) {
    FF_DIR dj;
    FRESULT res = find_path(fs, &dj, path, 0);
    if (res == FR_OK) {
        if (dj.fn[NSFLAG] & NS_NONAME)
            res = FR_INVALID_NAME;
        else if (fno)
            get_fileinfo(&dj, fno);
    }
    return res;
}

// Is the directory object empty (nothing but dot entries)?
static FRESULT dir_is_empty(FFOBJID *sub) {
    FF_DIR sd;
    memset(&sd, 0, sizeof sd);
    sd.obj = *sub;
    FRESULT res = dir_sdi(&sd, 0);
    if (res != FR_OK) return res;
    res = dir_read(&sd, 0);
    // Finding a single entry is enough to refuse.
    if (res == FR_OK) return FR_DENIED;
    return res == FR_NO_FILE ? FR_OK : res;
}

static FRESULT f_unlink_unlocked(FATFS *fs, const TCHAR *path) {
    FF_DIR dj;
    FRESULT res = find_path(fs, &dj, path, 1);
    if (res != FR_OK) return res;
    if (dj.fn[NSFLAG] & NS_NONAME) return FR_INVALID_NAME;
    FFOBJID o;
    obj_from_entry(&dj, &o);
    if (o.attr & AM_RDO) return FR_DENIED;
    if (o.attr & AM_DIR) {
        // Not the current directory or one above it.
        size_t n = strlen(fs->pathbuf);
        if (!strncmp(fs->cwd, fs->pathbuf, n) && (fs->cwd[n] == 0 || fs->cwd[n] == '/')) return FR_DENIED;
        if (o.sclust == 0xFFFFFFFF || o.sclust == 0) return FR_INT_ERR;
        FFOBJID sub = o;
        FF_DIR keep = dj;
        BYTE setbuf[19 * 32];
        memcpy(setbuf, fs->dirbuf, sizeof setbuf);
        res = dir_is_empty(&sub);
        memcpy(fs->dirbuf, setbuf, sizeof setbuf);
        dj = keep;
        if (res != FR_OK) return res;
    }
    if ((res = dir_remove(&dj)) != FR_OK) return res;
    if (o.sclust && o.sclust != 0xFFFFFFFF) {
        if ((res = sync_window(fs)) != FR_OK) return res;
        if ((res = remove_chain(&o, o.sclust, 0)) != FR_OK) return res;
    }
    return sync_fs(fs);
}

static FRESULT f_mkdir_unlocked(FATFS *fs, const TCHAR *path) {
    FF_DIR dj;
    FRESULT res = find_path(fs, &dj, path, 1);
    if (res == FR_OK) return FR_EXIST;
    if (res != FR_NO_FILE) return res;
    FFOBJID no;
    memset(&no, 0, sizeof no);
    no.fs = fs;
    DWORD dcl = create_chain(&no, 0);
    if (dcl == 0) return FR_DENIED;
    if (dcl == 1) return FR_INT_ERR;
    if (dcl == 0xFFFFFFFF) return FR_DISK_ERR;
    no.sclust = dcl;
    res = sync_window(fs);
    if (res == FR_OK) res = dir_clear(fs, dcl);
    if (res == FR_OK && fs->fs_type != FS_EXFAT) {
        // The dot entries; ".." names the parent, 0 for the root.
        DWORD pcl = dj.obj.sclust;
        if (fs->fs_type == FS_FAT32 && pcl == fs->dirbase_clst) pcl = 0;
        BYTE *d = fs->win;
        fill_sfn_template(fs, d, AM_DIR, dcl, 0);
        memset(d, ' ', 11);
        d[0] = '.';
        fill_sfn_template(fs, d + 32, AM_DIR, pcl, 0);
        memset(d + 32, ' ', 11);
        d[32] = d[33] = '.';
        fs->wflag = 1;
    }
    if (res == FR_OK) {
        if (fs->fs_type == FS_EXFAT) {
            res = dir_register(&dj, nullptr);
            if (res == FR_OK) {
                fill_xdir_new(fs, AM_DIR, dcl, clust_bytes(fs));
                res = store_xdir(&dj);
            }
        } else {
            BYTE ent[32];
            fill_sfn_template(fs, ent, AM_DIR, dcl, 0);
            res = dir_register(&dj, ent);
        }
    }
    if (res != FR_OK) {
        remove_chain(&no, dcl, 0);
        return res;
    }
    return sync_fs(fs);
}

static FRESULT f_rename_unlocked(FATFS *fs, const TCHAR *path_old, const TCHAR *path_new) {
    FF_DIR djo, djn;
    FRESULT res = find_path(fs, &djo, path_old, 1);
    if (res != FR_OK) return res;
    if (djo.fn[NSFLAG] & NS_NONAME) return FR_INVALID_NAME;
    FFOBJID o;
    obj_from_entry(&djo, &o);
    BYTE saved[19 * 32];
    if (fs->fs_type == FS_EXFAT)
        memcpy(saved, fs->dirbuf, sizeof saved);
    else
        memcpy(saved, djo.dir, 32);
    memset(&djn, 0, sizeof djn);
    djn.obj.fs = fs;
    if (o.attr & AM_DIR) {
        if (o.sclust == 0 || o.sclust == 0xFFFFFFFF) return FR_INT_ERR;
        fs->guard_clst = o.sclust;
    }
    fs->guard_hit = 0;
    // The old path (normalised) and its length: a current directory inside a moved directory moves with it.
    size_t old_len = strlen(fs->pathbuf);
    char *old_path = fs->pathbuf + FF_MAX_PATH;  // room is kept after pathbuf for it
    memcpy(old_path, fs->pathbuf, old_len + 1);
    res = follow_path(&djn, path_new);
    fs->guard_clst = 0;
    if (fs->guard_hit) return FR_INVALID_NAME;  // a directory into itself
    if (res == FR_OK) {
        bool same = djn.obj.sclust == djo.obj.sclust
                    && (fs->fs_type == FS_EXFAT ? djn.blk_ofs == djo.blk_ofs : djn.dptr == djo.dptr);
        res = same ? FR_NO_FILE : FR_EXIST;
    }
    if (res != FR_NO_FILE) return res;
    if (djn.fn[NSFLAG] & NS_NONAME) return FR_INVALID_NAME;
    bool moved = djn.obj.sclust != djo.obj.sclust;
    if (fs->fs_type == FS_EXFAT) {
        res = dir_register(&djn, nullptr);
        if (res != FR_OK) return res;
        BYTE *dirb = fs->dirbuf;
        memcpy(dirb + 2, saved + 2, 30);  // attributes and times (checksum recomputed)
        BYTE nlen = dirb[XDIR_NumName];
        WORD hash = ld_word(dirb + XDIR_NameHash);
        memcpy(dirb + 32, saved + 32, 32);
        dirb[XDIR_NumName] = nlen;
        st_word(dirb + XDIR_NameHash, hash);
        if (!(dirb[XDIR_Attr] & AM_DIR)) dirb[XDIR_Attr] |= AM_ARC;
        DWORD at = djn.blk_ofs;
        res = store_xdir(&djn);
        djn.blk_ofs = at;
        if (res != FR_OK) return res;
        // The old set (reloaded into dirbuf to remove it).
        if ((res = dir_sdi(&djo, djo.blk_ofs)) != FR_OK) return res;
        if ((res = load_xdir(&djo)) != FR_OK) return res;
    } else {
        if (!(saved[DIR_Attr] & AM_DIR)) saved[DIR_Attr] |= AM_ARC;
        res = dir_register(&djn, saved);
        if (res != FR_OK) return res;
        if ((o.attr & AM_DIR) && moved) {
            // The moved directory's ".." names its new parent.
            LBA_t s = clst2sect(fs, o.sclust);
            if (!s) return FR_INT_ERR;
            if ((res = move_window(fs, s)) != FR_OK) return res;
            BYTE *d = fs->win + 32;
            if (d[0] == '.' && d[1] == '.') {
                DWORD pcl = djn.obj.sclust;
                if (fs->fs_type == FS_FAT32 && pcl == fs->dirbase_clst) pcl = 0;
                st_clust(fs, d, pcl);
                fs->wflag = 1;
            }
        }
        if ((res = dir_sdi(&djo, djo.dptr)) != FR_OK) return res;
    }
    if ((res = dir_remove(&djo)) != FR_OK) return res;
    if ((o.attr & AM_DIR) && !strncmp(fs->cwd, old_path, old_len)
        && (fs->cwd[old_len] == 0 || fs->cwd[old_len] == '/')) {
        char rest[FF_MAX_PATH];
        strcpy(rest, fs->cwd + old_len);
        if (strlen(fs->pathbuf) + strlen(rest) < FF_MAX_PATH) {
            strcpy(fs->cwd, fs->pathbuf);
            strcat(fs->cwd, rest);
        } else {
            fs->cwd[0] = 0;
        }
    }
    return sync_fs(fs);
}

static FRESULT f_chdir_unlocked(FATFS *fs, const TCHAR *path) {
    FF_DIR dj;
    FRESULT res = find_path(fs, &dj, path, 0);
    if (res == FR_OK && !(dj.fn[NSFLAG] & NS_NONAME)) {
        FFOBJID sub;
        obj_from_entry(&dj, &sub);
        if (!(sub.attr & AM_DIR)) res = FR_NO_PATH;
    }
    if (res == FR_NO_FILE) res = FR_NO_PATH;
    if (res == FR_OK) strcpy(fs->cwd, fs->pathbuf);
    return res;
}

static FRESULT f_getcwd_unlocked(FATFS *fs, TCHAR *buff, UINT len) {
    FRESULT res = check_volume(fs, 0);
    if (res != FR_OK) return res;
    const char *s = fs->cwd[0] ? fs->cwd : "/";
    size_t n = strlen(s);
    if (n + 1 > len) return FR_NOT_ENOUGH_CORE;
    memcpy(buff, s, n + 1);
    return FR_OK;
}

static FRESULT f_utime_unlocked(FATFS *fs, const TCHAR *path, const FILINFO *fno) {
    FF_DIR dj;
    FRESULT res = find_path(fs, &dj, path, 1);
    if (res != FR_OK) return res;
    if (dj.fn[NSFLAG] & NS_NONAME) return FR_INVALID_NAME;
    if (fs->fs_type == FS_EXFAT) {
        st_dword(fs->dirbuf + XDIR_ModTime, (DWORD)fno->fdate << 16 | fno->ftime);
        fs->dirbuf[21] = 0;
        res = store_xdir(&dj);
    } else {
        st_word(dj.dir + DIR_ModTime, fno->ftime);
        st_word(dj.dir + DIR_ModTime + 2, fno->fdate);
        fs->wflag = 1;
    }
    if (res != FR_OK) return res;
    return sync_fs(fs);
}

// The calls: each holds its volume for its whole run.
FRESULT f_open(FATFS *fs, FIL *fp, const TCHAR *path, BYTE mode) {
    return ff::locked(fs, f_open_unlocked, fs, fp, path, mode);
}

FRESULT f_read(FIL *fp, void *buff, UINT btr, UINT *br) {
    return ff::locked(fp->obj.fs, f_read_unlocked, fp, buff, btr, br);
}

FRESULT f_write(FIL *fp, const void *buff, UINT btw, UINT *bw) {
    return ff::locked(fp->obj.fs, f_write_unlocked, fp, buff, btw, bw);
}

FRESULT f_sync(FIL *fp) { return ff::locked(fp->obj.fs, f_sync_unlocked, fp); }

FRESULT f_close(FIL *fp) { return ff::locked(fp->obj.fs, f_close_unlocked, fp); }

FRESULT f_lseek(FIL *fp, FSIZE_t ofs) { return ff::locked(fp->obj.fs, f_lseek_unlocked, fp, ofs); }

FRESULT f_truncate(FIL *fp) { return ff::locked(fp->obj.fs, f_truncate_unlocked, fp); }

FRESULT f_opendir(FATFS *fs, FF_DIR *dp, const TCHAR *path) { return ff::locked(fs, f_opendir_unlocked, fs, dp, path); }

FRESULT f_closedir(FF_DIR *dp) { return ff::locked(dp->obj.fs, f_closedir_unlocked, dp); }

FRESULT f_readdir(FF_DIR *dp, FILINFO *fno) { return ff::locked(dp->obj.fs, f_readdir_unlocked, dp, fno); }

FRESULT f_stat(FATFS *fs, const TCHAR *path, FILINFO *fno) { return ff::locked(fs, f_stat_unlocked, fs, path, fno); }

FRESULT f_unlink(FATFS *fs, const TCHAR *path) { return ff::locked(fs, f_unlink_unlocked, fs, path); }

FRESULT f_mkdir(FATFS *fs, const TCHAR *path) { return ff::locked(fs, f_mkdir_unlocked, fs, path); }

FRESULT f_rename(FATFS *fs, const TCHAR *path_old, const TCHAR *path_new) {
    return ff::locked(fs, f_rename_unlocked, fs, path_old, path_new);
}

FRESULT f_chdir(FATFS *fs, const TCHAR *path) { return ff::locked(fs, f_chdir_unlocked, fs, path); }

FRESULT f_getcwd(FATFS *fs, TCHAR *buff, UINT len) { return ff::locked(fs, f_getcwd_unlocked, fs, buff, len); }

FRESULT f_utime(FATFS *fs, const TCHAR *path, const FILINFO *fno) {
    return ff::locked(fs, f_utime_unlocked, fs, path, fno);
}
