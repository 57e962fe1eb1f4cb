// Helpers shared by the parts of the FAT engine (not for users of the library).
#pragma once

#include <string.h>

#include "lib/fatfs/ff.h"

namespace ff {

inline WORD ld_word(const BYTE *p) { return (WORD)(p[0] | p[1] << 8); }
inline DWORD ld_dword(const BYTE *p) { return (DWORD)p[0] | (DWORD)p[1] << 8 | (DWORD)p[2] << 16 | (DWORD)p[3] << 24; }
inline QWORD ld_qword(const BYTE *p) { return (QWORD)ld_dword(p) | (QWORD)ld_dword(p + 4) << 32; }
inline void st_word(BYTE *p, WORD v) { p[0] = (BYTE)v; p[1] = (BYTE)(v >> 8); }
inline void st_dword(BYTE *p, DWORD v) { st_word(p, (WORD)v); st_word(p + 2, (WORD)(v >> 16)); }
inline void st_qword(BYTE *p, QWORD v) { st_dword(p, (DWORD)v); st_dword(p + 4, (DWORD)(v >> 32)); }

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

} // namespace ff
