// Unicode helpers of the FAT engine: UTF-8 at the interface, UTF-16 on disk, and the one case
// folding used both for matching names and for the up-case table written to new exFAT volumes.
#include "lib/fatfs/ff_internal.h"

namespace ff {

// Upper case of a UTF-16 unit: ASCII, Latin-1, Latin Extended-A, Greek and Cyrillic; the rest is
// its own upper case. Names differing elsewhere only in case are different names to this engine.
WCHAR wtoupper(WCHAR c) {
    if (c < 0x80) return (c >= 'a' && c <= 'z') ? (WCHAR)(c - 0x20) : c;
    if (c < 0x100) {
        if (c == 0xFF) return 0x178;
        if (c >= 0xE0 && c != 0xF7) return (WCHAR)(c - 0x20);
        return c;
    }
    if (c >= 0x100 && c < 0x180) {
        // Latin Extended-A: pairs, upper case at the even (or, in 0x139..0x148 and 0x179..0x17E, odd) code.
        if ((c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E)) return (c & 1) ? c : (WCHAR)(c - 1);
        if (c == 0x131 || c == 0x138 || c == 0x149 || c == 0x17F) return c;
        return (c & 1) ? (WCHAR)(c - 1) : c;
    }
    if (c >= 0x3B1 && c <= 0x3CB && c != 0x3C2) return (WCHAR)(c - 0x20);
    if (c >= 0x430 && c <= 0x44F) return (WCHAR)(c - 0x20);
    if (c >= 0x450 && c <= 0x45F) return (WCHAR)(c - 0x50);
    return c;
}

DWORD utf8_next(const char **pp) {
    const BYTE *p = (const BYTE *)*pp;
    DWORD c = *p++;
    int n;
    if (c < 0x80)
        n = 0;
    else if ((c & 0xE0) == 0xC0) {
        c &= 0x1F;
        n = 1;
    } else if ((c & 0xF0) == 0xE0) {
        c &= 0x0F;
        n = 2;
    } else if ((c & 0xF8) == 0xF0) {
        c &= 0x07;
        n = 3;
    } else
        return 0xFFFFFFFF;
    for (int i = 0; i < n; i++) {
        if ((*p & 0xC0) != 0x80) return 0xFFFFFFFF;
        c = c << 6 | (*p++ & 0x3F);
    }
    static constexpr DWORD min[4] = {0, 0x80, 0x800, 0x10000};
    if (c < min[n] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return 0xFFFFFFFF;
    *pp = (const char *)p;
    return c;
}

bool utf16_to_utf8(const WCHAR *s, char *out, UINT len) {
    UINT o = 0;
    for (; *s; s++) {
        DWORD c = *s;
        if (c >= 0xD800 && c <= 0xDBFF && s[1] >= 0xDC00 && s[1] <= 0xDFFF) {
            c = 0x10000 + ((c - 0xD800) << 10) + (s[1] - 0xDC00);
            s++;
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            c = 0xFFFD;  // a lone surrogate
        }
        BYTE b[4];
        UINT n;
        if (c < 0x80) {
            b[0] = (BYTE)c;
            n = 1;
        } else if (c < 0x800) {
            b[0] = (BYTE)(0xC0 | c >> 6);
            b[1] = (BYTE)(0x80 | (c & 0x3F));
            n = 2;
        } else if (c < 0x10000) {
            b[0] = (BYTE)(0xE0 | c >> 12);
            b[1] = (BYTE)(0x80 | (c >> 6 & 0x3F));
            b[2] = (BYTE)(0x80 | (c & 0x3F));
            n = 3;
        } else {
            b[0] = (BYTE)(0xF0 | c >> 18);
            b[1] = (BYTE)(0x80 | (c >> 12 & 0x3F));
            b[2] = (BYTE)(0x80 | (c >> 6 & 0x3F));
            b[3] = (BYTE)(0x80 | (c & 0x3F));
            n = 4;
        }
        if (o + n + 1 > len) {
            if (len) out[0] = 0;
            return false;
        }
        memcpy(out + o, b, n);
        o += n;
    }
    if (o + 1 > len) return false;
    out[o] = 0;
    return true;
}

// Identity runs of three or more units are written as 0xFFFF, run length (the compressed form).
UINT make_upcase_table(WCHAR *buf, UINT max) {
    UINT n = 0;
    DWORD c = 0;
    while (c < 0x10000) {
        DWORD run = 0;
        while (c + run < 0x10000 && wtoupper((WCHAR)(c + run)) == (WCHAR)(c + run) && run < 0xFFFF) run++;
        if (run >= 3) {
            if (n + 2 > max) return 0;
            buf[n++] = 0xFFFF;
            buf[n++] = (WCHAR)run;
            c += run;
        } else {
            if (n + 1 > max) return 0;
            buf[n++] = wtoupper((WCHAR)c);
            c++;
        }
    }
    return n;
}

DWORD xboot_sum_add(DWORD sum, const BYTE *sect, UINT index) {
    for (UINT i = 0; i < SS; i++) {
        if (index == 0 && (i == 106 || i == 107 || i == 112)) continue;  // volume flags, percent in use
        sum = ((sum & 1) ? 0x80000000u : 0) + (sum >> 1) + sect[i];
    }
    return sum;
}

WORD xname_hash(const WCHAR *name) {
    WORD sum = 0;
    for (; *name; name++) {
        WCHAR c = wtoupper(*name);
        sum = (WORD)(((sum & 1) ? 0x8000 : 0) + (sum >> 1) + (c & 0xFF));
        sum = (WORD)(((sum & 1) ? 0x8000 : 0) + (sum >> 1) + (c >> 8));
    }
    return sum;
}

}  // namespace ff
