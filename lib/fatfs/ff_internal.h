// Helpers shared by the parts of the FAT engine (not for users of the library).
#pragma once

#include <string.h>

#include "lib/fatfs/diskio.h"
#include "lib/fatfs/ff.h"

namespace ff {

// The volume's disk.
inline DRESULT disk_read(FATFS *fs, BYTE *buff, LBA_t sector, UINT count) {
    return fs->disk->read(fs->drv, buff, sector, count);
}
inline DRESULT disk_write(FATFS *fs, const BYTE *buff, LBA_t sector, UINT count) {
    return fs->disk->write(fs->drv, buff, sector, count);
}
inline DRESULT disk_ioctl(FATFS *fs, BYTE cmd, void *buff) { return fs->disk->ioctl(fs->drv, cmd, buff); }
inline DWORD get_fattime(FATFS *fs) { return fs->disk->fattime(fs->drv); }
inline DWORD make_volid(FATFS *fs) { return fs->disk->volid(fs->drv); }

// Runs one call of the engine holding its volume throughout, when the volume's disk has a lock. `fs` may
// be null or without a disk (an object never opened): the call then fails without touching any volume.
template <typename Call, typename... Args>
FRESULT locked(FATFS *fs, Call call, Args... args) {
    const FF_DISK_OPS *disk = fs != nullptr ? fs->disk : nullptr;
    if (disk != nullptr && disk->lock != nullptr) disk->lock(fs->drv);
    FRESULT res = call(args...);
    if (disk != nullptr && disk->unlock != nullptr) disk->unlock(fs->drv);
    return res;
}

inline WORD ld_word(const BYTE *p) { return (WORD)(p[0] | p[1] << 8); }
inline DWORD ld_dword(const BYTE *p) { return (DWORD)p[0] | (DWORD)p[1] << 8 | (DWORD)p[2] << 16 | (DWORD)p[3] << 24; }
inline QWORD ld_qword(const BYTE *p) { return (QWORD)ld_dword(p) | (QWORD)ld_dword(p + 4) << 32; }
inline void st_word(BYTE *p, WORD v) {
    p[0] = (BYTE)v;
    p[1] = (BYTE)(v >> 8);
}
inline void st_dword(BYTE *p, DWORD v) {
    st_word(p, (WORD)v);
    st_word(p + 2, (WORD)(v >> 16));
}
inline void st_qword(BYTE *p, QWORD v) {
    st_dword(p, (DWORD)v);
    st_dword(p + 4, (DWORD)(v >> 32));
}

constexpr UINT SS = 512;

// Unicode (ff_unicode.cpp).
WCHAR wtoupper(WCHAR c);
// Decodes one UTF-8 sequence at *p and advances; answers the code point, or 0xFFFFFFFF if malformed.
DWORD utf8_next(const char **p);
// Appends the UTF-16 text `s` (NUL-terminated) as UTF-8 to out (room for `len` bytes with the NUL).
// Answers false if it does not fit.
bool utf16_to_utf8(const WCHAR *s, char *out, UINT len);
// Writes the compressed exFAT up-case table into buf (room for `max` entries); answers its entry count.
UINT make_upcase_table(WCHAR *buf, UINT max);

// Checksums of exFAT structures.
DWORD xboot_sum_add(DWORD sum, const BYTE *sect, UINT sector_index);
WORD xname_hash(const WCHAR *name);

// Window and volume (ff.cpp).
FRESULT sync_window(FATFS *fs);
FRESULT move_window(FATFS *fs, LBA_t sect);


// Shared by ff.cpp (volumes, chains, directories) and ff_file.cpp (the file and directory calls).
// Name status flags (FF_DIR::fn[NSFLAG]).
constexpr int NSFLAG = 11;
constexpr BYTE NS_LOSS = 0x01;    // the short name is a lossy conversion
constexpr BYTE NS_LFN = 0x02;     // a long name entry is needed
constexpr BYTE NS_LAST = 0x04;    // last component of the path
constexpr BYTE NS_BODY = 0x08;    // short name body in lower case
constexpr BYTE NS_EXT = 0x10;     // short name extension in lower case
constexpr BYTE NS_NONAME = 0x80;  // the path named the root

constexpr BYTE AM_VOL = 0x08;
constexpr BYTE AM_LFN = 0x0F;
constexpr BYTE AM_MASK = 0x3F;
constexpr BYTE FA_MODIFIED = 0x40;
constexpr BYTE DDEM = 0xE5;
constexpr DWORD MAX_DIR = 0x200000;       // FAT directory size limit in bytes
constexpr DWORD MAX_DIR_EX = 0x10000000;  // exFAT directory size limit in bytes

// exFAT entry types and offsets in an entry set (dirbuf).
constexpr BYTE ET_BITMAP = 0x81, ET_UPCASE = 0x82, ET_VLABEL = 0x83, ET_FILEDIR = 0x85;
constexpr BYTE ET_STREAM = 0xC0, ET_FILENAME = 0xC1;
constexpr int XDIR_NumSec = 1, XDIR_SetSum = 2, XDIR_Attr = 4, XDIR_CrtTime = 8, XDIR_ModTime = 12, XDIR_AccTime = 16,
              XDIR_GenFlags = 33, XDIR_NumName = 35, XDIR_NameHash = 36, XDIR_ValidFileSize = 40, XDIR_FstClus = 52,
              XDIR_FileSize = 56;

// Short-name entry offsets.
constexpr int DIR_Attr = 11, DIR_NTres = 12, DIR_CrtTime = 14, DIR_LstAccDate = 18, DIR_FstClusHI = 20,
              DIR_ModTime = 22, DIR_FstClusLO = 26, DIR_FileSize = 28;
constexpr BYTE LFN_OFS[13] = {1, 3, 5, 7, 9, 14, 16, 18, 20, 22, 24, 28, 30};

inline DWORD clust_bytes(FATFS *fs) { return (DWORD)fs->csize * SS; }

FRESULT sync_fs(FATFS *fs);
LBA_t clst2sect(FATFS *fs, DWORD clst);
DWORD get_fat(FFOBJID *obj, DWORD clst);
DWORD create_chain(FFOBJID *obj, DWORD clst);
FRESULT remove_chain(FFOBJID *obj, DWORD clst, DWORD pclst);
FRESULT dir_clear(FATFS *fs, DWORD clst);
FRESULT dir_sdi(FF_DIR *dp, DWORD ofs);
FRESULT dir_next(FF_DIR *dp, int stretch);
FRESULT dir_alloc(FF_DIR *dp, UINT n_ent);
void st_clust(FATFS *fs, BYTE *dir, DWORD cl);
FRESULT load_xdir(FF_DIR *dp);
FRESULT store_xdir(FF_DIR *dp);
FFOBJID root_obj(FATFS *fs);
void obj_from_entry(FF_DIR *dp, FFOBJID *o);
FRESULT load_obj_entry(FFOBJID *o, FF_DIR *dp);
FRESULT dir_read(FF_DIR *dp, int vol);
FRESULT dir_register(FF_DIR *dp, const BYTE *ent);
FRESULT dir_remove(FF_DIR *dp);
void get_fileinfo(FF_DIR *dp, FILINFO *fno);
FRESULT follow_path(FF_DIR *dp, const char *path);
FRESULT check_volume(FATFS *fs, int write);
FRESULT find_path(FATFS *fs, FF_DIR *dj, const char *path, int write);
FRESULT validate(FFOBJID *obj);

}  // namespace ff
