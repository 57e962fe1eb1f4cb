// Lookups in "/settings.toml": the scanner over the FAT engine and the typed readers built on it.
//
// The file is read one byte per engine call and never kept: each lookup reflects what the volume holds at
// that moment. A read that yields no byte counts as the byte 0, so a NUL in the file ends it.
#include "supervisor/settings.h"

#include <stdlib.h>
#include <string.h>

#include "lib/fatfs/ff.h"
#include "py/objstr.h"
#include "py/parsenum.h"
#include "supervisor/filesystem.h"

namespace {

constexpr const char *SETTINGS_PATH = "/settings.toml";

// Bytes of the file, one engine read each.
uint8_t next_byte(FIL *fp) {
    uint8_t c = 0;
    UINT got = 0;
    if (f_read(fp, &c, 1, &got) != FR_OK || got != 1) {
        return 0;
    }
    return c;
}

bool is_space(uint8_t c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

// Reads on while the bytes are white space other than a line feed; answers the first other byte (a line
// feed or the end, 0, included).
uint8_t skip_blanks(FIL *fp) {
    uint8_t c;
    do {
        c = next_byte(fp);
    } while (c != '\n' && is_space(c));
    return c;
}

// Reads up to and including the next line feed, or to the end.
void skip_line(FIL *fp) {
    uint8_t c;
    do {
        c = next_byte(fp);
    } while (c != '\n' && c != 0);
}

// Appends one byte. A fixed buffer stores only what fits but counts every byte (see settings.h).
void append_byte(vstr_t *vstr, uint8_t c) {
    if (vstr->fixed_buf) {
        if (vstr->len < vstr->alloc) {
            vstr->buf[vstr->len] = (char)c;
        }
        ++vstr->len;
    } else {
        vstr_add_byte(vstr, c);
    }
}

void append_utf8(vstr_t *vstr, uint32_t cp) {
    if (cp < 0x80) {
        append_byte(vstr, (uint8_t)cp);
    } else if (cp < 0x800) {
        append_byte(vstr, (uint8_t)(0xC0 | (cp >> 6)));
        append_byte(vstr, (uint8_t)(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        append_byte(vstr, (uint8_t)(0xE0 | (cp >> 12)));
        append_byte(vstr, (uint8_t)(0x80 | ((cp >> 6) & 0x3F)));
        append_byte(vstr, (uint8_t)(0x80 | (cp & 0x3F)));
    } else {
        append_byte(vstr, (uint8_t)(0xF0 | (cp >> 18)));
        append_byte(vstr, (uint8_t)(0x80 | ((cp >> 12) & 0x3F)));
        append_byte(vstr, (uint8_t)(0x80 | ((cp >> 6) & 0x3F)));
        append_byte(vstr, (uint8_t)(0x80 | (cp & 0x3F)));
    }
}

// A \u or \U escape: exactly `digits` bytes are consumed whatever they are; they must all be used by the
// base-16 conversion.
settings_err_t read_hex_escape(FIL *fp, vstr_t *vstr, size_t digits) {
    char text[9];
    for (size_t i = 0; i < digits; ++i) {
        text[i] = (char)next_byte(fp);
    }
    text[digits] = 0;
    char *end = nullptr;
    unsigned long cp = strtoul(text, &end, 16);
    if (end != text + digits) {
        return SETTINGS_ERR_BAD_VALUE;
    }
    // Only a Unicode scalar value encodes to valid UTF-8, which every str is: no surrogate, nothing beyond
    // the last plane.
    if (cp >= 0x110000 || (cp >= 0xD800 && cp <= 0xDFFF)) {
        return SETTINGS_ERR_UNICODE;
    }
    append_utf8(vstr, (uint32_t)cp);
    return SETTINGS_OK;
}

// A double-quoted value; the opening quote has been read.
settings_err_t read_quoted(FIL *fp, vstr_t *vstr) {
    for (;;) {
        uint8_t c = next_byte(fp);
        if (c == '"') {
            break;
        }
        if (c == '\n' || c == 0) {
            return SETTINGS_ERR_BAD_VALUE;  // strings are single-line
        }
        if (c == '\\') {
            c = next_byte(fp);
            switch (c) {
                case 'b':
                    c = 0x08;
                    break;
                case 'f':
                    c = 0x0C;
                    break;
                case 'n':
                    c = 0x0A;
                    break;
                case 'r':
                    c = 0x0D;
                    break;
                case 't':
                    c = 0x09;
                    break;
                case 'v':
                    c = 0x0B;
                    break;
                case 'u':
                case 'U': {
                    settings_err_t err = read_hex_escape(fp, vstr, c == 'u' ? 4 : 8);
                    if (err != SETTINGS_OK) {
                        return err;
                    }
                    continue;
                }
                case '\n':
                case 0:
                    return SETTINGS_ERR_BAD_VALUE;
                default:
                    break;  // any other byte stands for itself, the quote and the backslash included
            }
        }
        append_byte(vstr, c);
    }
    uint8_t c = skip_blanks(fp);
    if (c == '#') {
        skip_line(fp);
        return SETTINGS_OK;
    }
    return c == '\n' || c == 0 ? SETTINGS_OK : SETTINGS_ERR_BAD_VALUE;
}

// The value after the "=".
settings_err_t read_value(FIL *fp, vstr_t *vstr, bool *quoted) {
    uint8_t c = skip_blanks(fp);
    *quoted = c == '"';
    if (*quoted) {
        return read_quoted(fp, vstr);
    }
    if (c == '\n' || c == 0) {
        return SETTINGS_ERR_BAD_VALUE;  // nothing after the "="
    }
    // Bare text up to the end of the line or a "#", without its trailing blanks.
    size_t trailing = 0;
    while (c != '\n' && c != 0) {
        if (c == '#') {
            skip_line(fp);
            break;
        }
        append_byte(vstr, c);
        trailing = c == ' ' || c == '\t' || c == '\r' ? trailing + 1 : 0;
        c = next_byte(fp);
    }
    vstr->len -= trailing;
    return SETTINGS_OK;
}

// Finds the first line "key = value" before any table header and reads its value.
settings_err_t scan_for_key(FIL *fp, const char *key, vstr_t *vstr, bool *quoted) {
    for (;;) {
        if (f_eof(fp) || f_error(fp)) {
            return SETTINGS_ERR_NOT_FOUND;
        }
        uint8_t c = skip_blanks(fp);
        if (c == '[' || c == 0) {
            // Nothing after the first table header is ever seen.
            return SETTINGS_ERR_NOT_FOUND;
        }
        const char *k = key;
        while (*k != 0 && c == (uint8_t)*k) {
            ++k;
            c = next_byte(fp);
        }
        if (*k == 0) {
            // A line feed right after the key ends the line: the key stands alone and does not match.
            if (c != '\n' && is_space(c)) {
                c = skip_blanks(fp);
            }
            if (c == '=') {
                return read_value(fp, vstr, quoted);
            }
        }
        if (c != '\n') {
            skip_line(fp);
        }
    }
}

void report_error(const char *key, settings_err_t err) {
    hv_rom_error_text_t line;
    switch (err) {
        case SETTINGS_ERR_UNICODE:
            line = HV_ERROR_TEXT("Invalid unicode escape");
            break;
        case SETTINGS_ERR_BAD_VALUE:
            line = HV_ERROR_TEXT("Invalid format");
            break;
        case SETTINGS_ERR_LENGTH:
            line = HV_ERROR_TEXT("Internal error");
            break;
        default:
            return;  // no file or no key is normal
    }
    hv_cprintf(&hv_plat_print, HV_ERROR_TEXT("An error occurred while retrieving '%s':\r\n"), key);
    hv_cprintf(&hv_plat_print, line);
    hv_print_str(&hv_plat_print, "\n");
}

// Typed readers over a NUL-terminated bare value in a fixed buffer.

settings_err_t read_bare(const char *key, char *buf, size_t len) {
    bool quoted = false;
    settings_err_t err = settings_get_buf_terminated(key, buf, len, &quoted);
    if (err == SETTINGS_OK && quoted) {
        return SETTINGS_ERR_BAD_VALUE;
    }
    return err;
}

settings_err_t get_int(const char *key, hv_int_t *value) {
    char buf[SETTINGS_INT_BUF_SIZE];
    settings_err_t err = read_bare(key, buf, sizeof buf);
    if (err != SETTINGS_OK) {
        return err;
    }
    char *end = nullptr;
    long v = strtol(buf, &end, 0);  // long is the machine word: saturates at the 32-bit limits
    if (end == buf) {
        return SETTINGS_ERR_BAD_VALUE;
    }
    while (is_space((uint8_t)*end)) {
        ++end;
    }
    if (*end != 0) {
        return SETTINGS_ERR_BAD_VALUE;
    }
    *value = (hv_int_t)v;
    return SETTINGS_OK;
}

settings_err_t get_bool(const char *key, bool *value) {
    char buf[SETTINGS_INT_BUF_SIZE];
    settings_err_t err = read_bare(key, buf, sizeof buf);
    if (err != SETTINGS_OK) {
        return err;
    }
    if (strcmp(buf, "true") == 0) {
        *value = true;
    } else if (strcmp(buf, "false") == 0) {
        *value = false;
    } else {
        return SETTINGS_ERR_BAD_VALUE;
    }
    return SETTINGS_OK;
}

settings_err_t get_float(const char *key, hv_float_t *value) {
    char buf[SETTINGS_FLOAT_BUF_SIZE];
    settings_err_t err = read_bare(key, buf, sizeof buf);
    if (err != SETTINGS_OK) {
        return err;
    }
    const char *p = buf;
    bool negative = false;
    if (*p == '+' || *p == '-') {
        negative = *p == '-';
        ++p;
    }
    size_t rest = strlen(p);
    const char *end;
    uint32_t bits;
    hv_float_t f;
    if (rest > 2 && strncmp(p, "inf", 3) == 0) {
        bits = 0x7F800000;
        memcpy(&f, &bits, sizeof f);
        end = p + 3;
    } else if (rest > 2 && strncmp(p, "nan", 3) == 0) {
        bits = 0x7FC00000;
        memcpy(&f, &bits, sizeof f);
        end = p + 3;
    } else {
        end = hv_parse_float_internal(p, rest, &f);
        if (end == nullptr || end == p) {
            return SETTINGS_ERR_BAD_VALUE;
        }
    }
    if (end != p + rest) {
        return SETTINGS_ERR_BAD_VALUE;  // "infinity" and trailing text are rejected
    }
    if (negative) {
        memcpy(&bits, &f, sizeof bits);
        bits ^= 0x80000000u;
        memcpy(&f, &bits, sizeof f);
    }
    *value = f;
    return SETTINGS_OK;
}

}  // namespace

settings_err_t settings_get_vstr(const char *key, vstr_t *vstr, bool *quoted) {
    fs_user_mount_t *drive = filesystem_ondrel();
    if (drive == nullptr) {
        return SETTINGS_ERR_OPEN;
    }
    FATFS *fs = &drive->fatfs;
    FIL fp;
    if (f_open(fs, &fp, SETTINGS_PATH, FA_READ) != FR_OK) {
        return SETTINGS_ERR_OPEN;
    }
    settings_err_t err = scan_for_key(&fp, key, vstr, quoted);
    f_close(&fp);
    return err;
}

settings_err_t settings_get_raw_vstr(const char *key, vstr_t *vstr) {
    bool quoted = false;
    return settings_get_vstr(key, vstr, &quoted);
}

settings_err_t settings_get_buf_terminated(const char *key, char *buf, size_t len, bool *quoted) {
    vstr_t vstr;
    vstr_init_fixed_buf(&vstr, len, buf);
    settings_err_t err = settings_get_vstr(key, &vstr, quoted);
    if (err != SETTINGS_OK) {
        return err;
    }
    append_byte(&vstr, 0);
    return vstr.len > len ? SETTINGS_ERR_LENGTH : SETTINGS_OK;
}

settings_err_t settings_get_str(const char *key, char *buf, size_t len) {
    bool quoted = false;
    settings_err_t err = settings_get_buf_terminated(key, buf, len, &quoted);
    if (err == SETTINGS_OK && !quoted) {
        err = SETTINGS_ERR_BAD_VALUE;
    }
    report_error(key, err);
    return err;
}

settings_err_t settings_get_int(const char *key, hv_int_t *value) {
    settings_err_t err = get_int(key, value);
    report_error(key, err);
    return err;
}

settings_err_t settings_get_obj(const char *key, hv_obj_t *obj) {
    vstr_t vstr;
    vstr_init(&vstr, 32);
    bool quoted = false;
    settings_err_t err = settings_get_vstr(key, &vstr, &quoted);
    if (err == SETTINGS_OK && quoted) {
        *obj = hv_obj_new_str(vstr.buf, vstr.len);
    }
    vstr_clear(&vstr);
    if (err != SETTINGS_OK || quoted) {
        return err;
    }
    bool b;
    if (get_bool(key, &b) == SETTINGS_OK) {
        *obj = hv_obj_new_bool(b);
        return SETTINGS_OK;
    }
    hv_int_t i;
    if (get_int(key, &i) == SETTINGS_OK) {
        *obj = hv_obj_new_int(i);
        return SETTINGS_OK;
    }
    hv_float_t f;
    if (get_float(key, &f) == SETTINGS_OK) {
        *obj = hv_obj_new_float(f);
        return SETTINGS_OK;
    }
    return SETTINGS_ERR_BAD_VALUE;
}
