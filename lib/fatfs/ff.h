// The FAT engine: FAT12, FAT16, FAT32 and exFAT volumes on 512-byte sectors, with long file names.
// Every call names its volume object; names are UTF-8 at this interface and UTF-16 on disk.
// The engine keeps one sector of the volume in memory (the window, `win` / `winsect`); file data that
// does not fill whole sectors goes through it too, so a FIL needs no buffer of its own.
// It knows nothing of the interpreter: each volume names its disk's operations (diskio.h).
//
// Error convention of the engine: every call answers an FRESULT (FR_OK or the reason it failed); nothing is
// raised and no error number is set. Mapping results to OSError numbers is the caller's business.
#pragma once

#include <stddef.h>
#include <stdint.h>

typedef uint8_t BYTE;
typedef uint16_t WORD;
typedef uint32_t DWORD;
typedef uint64_t QWORD;
typedef unsigned int UINT;
typedef char TCHAR;        // names are UTF-8
typedef uint16_t WCHAR;    // UTF-16 code unit
typedef uint64_t FSIZE_t;  // file sizes and offsets (64-bit for exFAT)
typedef uint32_t LBA_t;    // sector numbers

#define FF_MAX_SS 512
#define FF_MAX_LFN 255               // UTF-16 code units in a long name
#define FF_LFN_BUF (FF_MAX_LFN * 3)  // bytes of the longest name in UTF-8
#define FF_SFN_BUF 12
#define FF_MAX_PATH 512  // bytes of the current directory and of a resolved path

// Results. Keep this order: callers map them to error numbers by index.
typedef enum {
    FR_OK = 0,
    FR_DISK_ERR,             // 1 the disk callback failed
    FR_INT_ERR,              // 2 inconsistent volume structure
    FR_NOT_READY,            // 3 the disk does not work
    FR_NO_FILE,              // 4
    FR_NO_PATH,              // 5
    FR_INVALID_NAME,         // 6
    FR_DENIED,               // 7 directory full, not empty, read-only or volume full
    FR_EXIST,                // 8
    FR_INVALID_OBJECT,       // 9 file or directory object not valid (volume remounted or never opened)
    FR_WRITE_PROTECTED,      // 10
    FR_INVALID_DRIVE,        // 11
    FR_NOT_ENABLED,          // 12 the volume is not mounted
    FR_NO_FILESYSTEM,        // 13
    FR_MKFS_ABORTED,         // 14
    FR_TIMEOUT,              // 15
    FR_LOCKED,               // 16
    FR_NOT_ENOUGH_CORE,      // 17
    FR_TOO_MANY_OPEN_FILES,  // 18
    FR_INVALID_PARAMETER,    // 19
} FRESULT;

// Volume types (FATFS::fs_type).
#define FS_FAT12 1
#define FS_FAT16 2
#define FS_FAT32 3
#define FS_EXFAT 4

// Open modes.
#define FA_READ 0x01
#define FA_WRITE 0x02
#define FA_OPEN_EXISTING 0x00
#define FA_CREATE_NEW 0x04
#define FA_CREATE_ALWAYS 0x08
#define FA_OPEN_ALWAYS 0x10
#define FA_OPEN_APPEND 0x30

// Format options of f_mkfs: the allowed types, and FM_SFD (no partition table; always so for part 0).
#define FM_FAT 0x01
#define FM_FAT32 0x02
#define FM_EXFAT 0x04
#define FM_ANY 0x07
#define FM_SFD 0x08

// File attributes.
#define AM_RDO 0x01
#define AM_HID 0x02
#define AM_SYS 0x04
#define AM_DIR 0x10
#define AM_ARC 0x20

// f_lseek to this offset builds the fast-seek cluster map in FIL::cltbl.
#define CREATE_LINKMAP ((FSIZE_t)0 - 1)

// A volume. The user sets `disk` (the operations of its disk, diskio.h), `drv` (the context they are given)
// and `part` before f_mount or f_mkfs; a volume without `disk` answers FR_INVALID_DRIVE.
// `part` 0: the volume at sector 0, or else the first MBR partition holding one; n >= 1: MBR entry n.
typedef struct FATFS {
    const struct FF_DISK_OPS *disk;
    void *drv;
    BYTE part;
    BYTE fs_type;  // 0 = not mounted, else FS_FAT12 .. FS_EXFAT
    BYTE n_fats;
    BYTE wflag;       // the window differs from the disk
    BYTE fsi_flag;    // bit 0: the FSInfo sector needs writing; bit 7: FSInfo not in use
    WORD id;          // mount count: objects opened on an earlier mount are invalid
    WORD n_rootdir;   // root directory entries (FAT12/16)
    WORD csize;       // sectors per cluster
    DWORD last_clst;  // allocation hint
    DWORD free_clst;  // free clusters, 0xFFFFFFFF = not known
    DWORD n_fatent;   // clusters + 2
    DWORD fsize;      // sectors per FAT
    LBA_t volbase, fatbase, dirbase, database, bitbase, winsect;
    DWORD dirbase_clst;  // root directory cluster (FAT32, exFAT)
    DWORD guard_clst;    // path walks through this directory cluster are refused (rename loops)
    BYTE guard_hit;
    BYTE win[FF_MAX_SS];
    WCHAR lfnbuf[FF_MAX_LFN + 1];
    BYTE dirbuf[19 * 32];           // exFAT entry set being read or written
    char cwd[FF_MAX_PATH];          // current directory, absolute, normalised
    char pathbuf[2 * FF_MAX_PATH];  // resolved path being walked (the second half keeps a rename's old path)
} FATFS;

// Identity of an object (file or directory) on a volume.
typedef struct {
    FATFS *fs;
    WORD id;
    BYTE attr;
    BYTE stat;        // exFAT: 2 = clusters contiguous, no FAT chain
    DWORD sclust;     // first cluster, 0 = none (or FAT12/16 root)
    FSIZE_t objsize;  // bytes (files; exFAT directories)
    FSIZE_t vdl;      // exFAT valid data length
    // Where the object's own directory entry lives (the directory holding it and the entry index).
    DWORD c_scl;
    BYTE c_stat;
    BYTE c_root;  // the containing directory is the root
    FSIZE_t c_size;
    DWORD c_index;
} FFOBJID;

typedef struct {
    FFOBJID obj;
    BYTE flag;  // FA_* open mode, plus FA_MODIFIED 0x40
    BYTE err;   // a hard error stopped the file
    FSIZE_t fptr;
    DWORD clust;   // cluster of fptr (0 before the first)
    LBA_t sect;    // sector of fptr in the window, 0 = none
    DWORD *cltbl;  // fast-seek map, or null
} FIL;

typedef struct {
    FFOBJID obj;
    DWORD dptr;  // byte offset of the current entry
    DWORD clust;
    LBA_t sect;
    BYTE *dir;      // current entry in the window
    BYTE fn[12];    // short name being looked up, plus status byte
    DWORD blk_ofs;  // offset of the first entry of the current set, 0xFFFFFFFF = none
} FF_DIR;

typedef struct {
    FSIZE_t fsize;
    WORD fdate;
    WORD ftime;
    BYTE fattrib;
    TCHAR altname[FF_SFN_BUF + 1];
    TCHAR fname[FF_LFN_BUF + 1];
} FILINFO;

FRESULT f_mount(FATFS *fs);
FRESULT f_umount(FATFS *fs);
FRESULT f_mkfs(FATFS *fs, BYTE opt, DWORD au, void *work, UINT len);
FRESULT f_open(FATFS *fs, FIL *fp, const TCHAR *path, BYTE mode);
FRESULT f_close(FIL *fp);
FRESULT f_read(FIL *fp, void *buff, UINT btr, UINT *br);
FRESULT f_write(FIL *fp, const void *buff, UINT btw, UINT *bw);
FRESULT f_lseek(FIL *fp, FSIZE_t ofs);
FRESULT f_truncate(FIL *fp);
FRESULT f_sync(FIL *fp);
FRESULT f_opendir(FATFS *fs, FF_DIR *dp, const TCHAR *path);
FRESULT f_closedir(FF_DIR *dp);
FRESULT f_readdir(FF_DIR *dp, FILINFO *fno);
FRESULT f_stat(FATFS *fs, const TCHAR *path, FILINFO *fno);
FRESULT f_unlink(FATFS *fs, const TCHAR *path);
FRESULT f_rename(FATFS *fs, const TCHAR *path_old, const TCHAR *path_new);
FRESULT f_mkdir(FATFS *fs, const TCHAR *path);
FRESULT f_chdir(FATFS *fs, const TCHAR *path);
FRESULT f_getcwd(FATFS *fs, TCHAR *buff, UINT len);
FRESULT f_getfree(FATFS *fs, DWORD *nclst);
FRESULT f_utime(FATFS *fs, const TCHAR *path, const FILINFO *fno);
FRESULT f_setlabel(FATFS *fs, const TCHAR *label);
FRESULT f_getlabel(FATFS *fs, TCHAR *label, DWORD *vsn);

#define f_tell(fp) ((fp)->fptr)
#define f_size(fp) ((fp)->obj.objsize)
#define f_eof(fp) ((fp)->fptr == (fp)->obj.objsize)
#define f_error(fp) ((fp)->err)
#define f_rewind(fp) f_lseek((fp), 0)
