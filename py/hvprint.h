// Print sinks, string buffers and the interpreter's own printf.
//
// All text leaves the interpreter through a print sink (hv_print_t): a data pointer and a writer of byte runs.
// The console sink hv_plat_print turns bare "\n" into "\r\n"; a vstr_t sink (vstr_init_print) collects the
// bytes in a growable buffer.
//
// vstr_t invariants: len <= alloc; buf holds alloc bytes (null only after vstr_clear); a fixed buffer belongs
// to the caller and is never reallocated or freed, so growing it past alloc raises RuntimeError and leaves
// it unchanged. A non-fixed buffer is a heap block owned by the record; its size is updated only after the
// reallocation succeeded.
#pragma once

#include <stdarg.h>
#include <stddef.h>
#include <stdint.h>

#include "py/obj.h"

typedef void (*hv_print_strn_t)(void *data, const char *str, size_t len);

typedef struct hv_print_t {
    void *data;
    hv_print_strn_t print_strn;
} hv_print_t;

extern const hv_print_t hv_plat_print;        // the console, with newline conversion
extern const hv_print_t hv_sys_stdout_print;  // sys.stdout

// Print flags.
enum : unsigned {
    FMT_FLAG_LEFT_ADJUST = 0x001,
    FMT_FLAG_SHOW_SIGN = 0x002,
    FMT_FLAG_SPACE_SIGN = 0x004,
    FMT_FLAG_SHOW_PREFIX = 0x008,
    FMT_FLAG_PAD_AFTER_SIGN = 0x010,
    FMT_FLAG_CENTER_ADJUST = 0x020,
    FMT_FLAG_ADD_PERCENT = 0x040,
    FMT_FLAG_OCTAL_LETTER = 0x080,
    FMT_FLAG_ALWAYS_DECIMAL = 0x100,
    FMT_FLAG_SEP_SHIFT = 9,  // bits 9..16 hold the grouping separator ("," or "_"), 0 for none
};

int hv_print_str(const hv_print_t *print, const char *str);
int hv_print_strn(const hv_print_t *print, const char *str, size_t len, unsigned flags, char fill, int width);
int hv_print_hv_int(
    const hv_print_t *print, hv_obj_t x, unsigned base, int base_char, unsigned flags, char fill, int width, int prec);
int hv_print_float(const hv_print_t *print, hv_float_t f, char fmt, unsigned flags, char fill, int width, int prec);

// Directives: %% %c %b %s %q %S %d %u %x %X %p %P %e %f %g %E %F %G, with the flags "-", "+", " ", "0",
// a decimal width, a precision (".N" or ".*") and one ignored "l".
int hv_printf(const hv_print_t *print, const char *fmt, ...);
int hv_vprintf(const hv_print_t *print, const char *fmt, va_list args);
// The format is itself a compressed message.
int hv_cprintf(const hv_print_t *print, hv_rom_error_text_t compressed_fmt, ...);
int hv_vcprintf(const hv_print_t *print, hv_rom_error_text_t compressed_fmt, va_list args);

// ---- String buffers ----

typedef struct vstr_t {
    size_t alloc;
    size_t len;
    char *buf;
    bool fixed_buf;
} vstr_t;
static_assert(sizeof(vstr_t) == 16, "a heap vstr_t record is 16 bytes");

// A fixed buffer over a stack array: VSTR_FIXED(vstr, 32).
#define VSTR_FIXED(vstr, alloc) \
    vstr_t vstr; \
    char vstr##_buf[(alloc)]; \
    vstr_init_fixed_buf(&vstr, (alloc), vstr##_buf);

void vstr_init(vstr_t *vstr, size_t alloc);
void vstr_init_len(vstr_t *vstr, size_t len);
void vstr_init_fixed_buf(vstr_t *vstr, size_t alloc, char *buf);
void vstr_init_print(vstr_t *vstr, size_t alloc, hv_print_t *print);
void vstr_clear(vstr_t *vstr);
vstr_t *vstr_new(size_t alloc);
void vstr_free(vstr_t *vstr);
inline void vstr_reset(vstr_t *vstr) { vstr->len = 0; }
inline char *vstr_str(vstr_t *vstr) { return vstr->buf; }
inline size_t vstr_len(vstr_t *vstr) { return vstr->len; }
void vstr_hint_size(vstr_t *vstr, size_t size);
char *vstr_extend(vstr_t *vstr, size_t size);
void vstr_ensure_extra(vstr_t *vstr, size_t size);
char *vstr_add_len(vstr_t *vstr, size_t len);
char *vstr_null_terminated_str(vstr_t *vstr);
void vstr_add_byte(vstr_t *vstr, uint8_t v);
void vstr_add_char(vstr_t *vstr, unsigned chr);
void vstr_add_str(vstr_t *vstr, const char *str);
void vstr_add_strn(vstr_t *vstr, const char *str, size_t len);
void vstr_ins_byte(vstr_t *vstr, size_t byte_pos, uint8_t b);
void vstr_ins_char(vstr_t *vstr, size_t char_pos, unsigned chr);
void vstr_cut_head_bytes(vstr_t *vstr, size_t bytes_to_cut);
void vstr_cut_tail_bytes(vstr_t *vstr, size_t bytes_to_cut);
void vstr_cut_out_bytes(vstr_t *vstr, size_t byte_pos, size_t bytes_to_cut);
void vstr_printf(vstr_t *vstr, const char *fmt, ...);

// ---- Console output ----

// The console writer, hv_hal_stdout_tx_strn, is the system's (py/hal.h); these write through it.
void hv_hal_stdout_tx_str(const char *str);
// Writes with every bare "\n" turned into "\r\n".
void hv_hal_stdout_tx_strn_cooked(const char *str, size_t len);
// The same conversion onto any sink: runs of bytes, with "\r" written alone before each bare "\n".
void hv_print_strn_cooked(const hv_print_t *print, const char *str, size_t len);
void plat_print_strn(void *env, const char *str, size_t len);
