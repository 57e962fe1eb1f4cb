// Growable byte buffers (vstr_t) and the print sink over them.
#include <string.h>

#include "py/hvprint.h"
#include "py/misc.h"
#include "py/runtime.h"

namespace {

// A fixed buffer cannot grow: RuntimeError without a message; the buffer is left as it was.
[[noreturn]] void fixed_buffer_full() { hv_raise_msg(&hv_type_RuntimeError, nullptr); }

void vstr_print_strn(void *data, const char *str, size_t len) { vstr_add_strn((vstr_t *)data, str, len); }

}  // namespace

void vstr_init(vstr_t *vstr, size_t alloc) {
    // A request for zero bytes is raised to one, so alloc is at least 1 after this function.
    if (alloc < 1) {
        alloc = 1;
    }
    vstr->buf = m_new(char, alloc);
    vstr->alloc = alloc;
    vstr->len = 0;
    vstr->fixed_buf = false;
}

void vstr_init_len(vstr_t *vstr, size_t len) {
    // For SIZE_MAX, len + 1 would wrap to 0 and leave a one-byte buffer with a huge len.
    if (len == SIZE_MAX) {
        m_malloc_fail(len);
    }
    // The extra byte lets vstr_null_terminated_str add its terminator without growing the buffer.
    vstr_init(vstr, len + 1);
    vstr->len = len;
}

// The caller keeps ownership of buf: vstr_clear and vstr_free do not release it, and growth past
// alloc raises.
void vstr_init_fixed_buf(vstr_t *vstr, size_t alloc, char *buf) {
    vstr->alloc = alloc;
    vstr->len = 0;
    vstr->buf = buf;
    vstr->fixed_buf = true;
}

void vstr_init_print(vstr_t *vstr, size_t alloc, hv_print_t *print) {
    vstr_init(vstr, alloc);
    // print keeps a bare pointer, so the vstr must outlive it and stay at the same address.
    print->data = vstr;
    print->print_strn = vstr_print_strn;
}

// Releases an owned buffer but not the vstr_t itself, which suits one that lives on the stack.
void vstr_clear(vstr_t *vstr) {
    if (!vstr->fixed_buf) {
        m_del(char, vstr->buf, vstr->alloc);
    }
    vstr->buf = nullptr;
}

vstr_t *vstr_new(size_t alloc) {
    vstr_t *vstr = m_new_obj(vstr_t);
    vstr_init(vstr, alloc);
    return vstr;
}

// Accepts null. It releases the struct as well, so it belongs with vstr_new and not with a vstr_t
// on the stack.
void vstr_free(vstr_t *vstr) {
    if (vstr != nullptr) {
        if (!vstr->fixed_buf) {
            m_del(char, vstr->buf, vstr->alloc);
        }
        m_del_obj(vstr_t, vstr);
    }
}

// Grows by exactly size bytes, without headroom. The result points at the added space, which
// begins at the old alloc and not at len; len is unchanged.
char *vstr_extend(vstr_t *vstr, size_t size) {
    if (vstr->fixed_buf) {
        fixed_buffer_full();
    }
    size_t new_alloc;
    if (__builtin_add_overflow(vstr->alloc, size, &new_alloc)) {
        m_malloc_fail(SIZE_MAX);
    }
    char *new_buf = m_renew(char, vstr->buf, vstr->alloc, new_alloc);
    char *p = new_buf + vstr->alloc;
    vstr->alloc = new_alloc;
    vstr->buf = new_buf;
    return p;
}

void vstr_ensure_extra(vstr_t *vstr, size_t size) {
    size_t needed;
    // The overflow test must come first, because a wrapped sum could look small enough to fit.
    if (!__builtin_add_overflow(vstr->len, size, &needed) && needed <= vstr->alloc) {
        return;
    }
    if (vstr->fixed_buf) {
        fixed_buffer_full();
    }
    size_t new_alloc;
    // The sum is taken again because needed holds a wrapped value after an overflow. The margin of
    // 24 keeps the rounding below from wrapping.
    if (needed > SIZE_MAX - 24 || __builtin_add_overflow(vstr->len, size, &new_alloc)) {
        m_malloc_fail(SIZE_MAX);
    }
    // 17 to 24 bytes of headroom.
    new_alloc = ((new_alloc + 16) & ~(size_t)7) + 8;
    // For 10 bytes needed, (10 + 16) & ~7 is 24, and 8 more gives 32. m_renew needs the old size,
    // so alloc is updated only afterwards.
    char *new_buf = m_renew(char, vstr->buf, vstr->alloc, new_alloc);
    vstr->alloc = new_alloc;
    vstr->buf = new_buf;
}

void vstr_hint_size(vstr_t *vstr, size_t size) { vstr_ensure_extra(vstr, size); }

// len already counts the new bytes on return, so the caller must fill them. The pointer goes stale
// once later growth moves the buffer.
char *vstr_add_len(vstr_t *vstr, size_t len) {
    vstr_ensure_extra(vstr, len);
    char *p = vstr->buf + vstr->len;
    vstr->len += len;
    return p;
}

char *vstr_null_terminated_str(vstr_t *vstr) {
    if (vstr->len == vstr->alloc) {
        vstr_extend(vstr, 1);
    }
    // The terminator is not counted in len, so the next append overwrites it.
    vstr->buf[vstr->len] = 0;
    return vstr->buf;
}

void vstr_add_byte(vstr_t *vstr, uint8_t b) { *vstr_add_len(vstr, 1) = (char)b; }

// Appends c as UTF-8, choosing the length by range. For example, 0x20AC takes the three-byte
// branch and becomes E2 82 AC.
void vstr_add_char(vstr_t *vstr, unsigned c) {
    char *p;
    if (c < 0x80) {
        vstr_add_byte(vstr, (uint8_t)c);
    } else if (c < 0x800) {
        p = vstr_add_len(vstr, 2);
        p[0] = (char)(0xC0 | (c >> 6));
        p[1] = (char)(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        p = vstr_add_len(vstr, 3);
        p[0] = (char)(0xE0 | (c >> 12));
        p[1] = (char)(0x80 | ((c >> 6) & 0x3F));
        p[2] = (char)(0x80 | (c & 0x3F));
    } else {
        p = vstr_add_len(vstr, 4);
        p[0] = (char)(0xF0 | (c >> 18));
        p[1] = (char)(0x80 | ((c >> 12) & 0x3F));
        p[2] = (char)(0x80 | ((c >> 6) & 0x3F));
        p[3] = (char)(0x80 | (c & 0x3F));
    }
}

void vstr_add_str(vstr_t *vstr, const char *str) { vstr_add_strn(vstr, str, strlen(str)); }

void vstr_add_strn(vstr_t *vstr, const char *str, size_t len) {
    vstr_ensure_extra(vstr, len);
    memmove(vstr->buf + vstr->len, str, len);
    vstr->len += len;
}

void vstr_ins_byte(vstr_t *vstr, size_t byte_pos, uint8_t b) {
    vstr_ensure_extra(vstr, 1);
    if (byte_pos > vstr->len) {
        byte_pos = vstr->len;
    }
    // The ranges overlap, hence memmove. Inserting x at 1 in "abc" shifts two bytes and gives
    // "axbc".
    memmove(vstr->buf + byte_pos + 1, vstr->buf + byte_pos, vstr->len - byte_pos);
    vstr->buf[byte_pos] = (char)b;
    vstr->len += 1;
}

void vstr_ins_char(vstr_t *vstr, size_t char_pos, unsigned chr) { vstr_ins_byte(vstr, char_pos, (uint8_t)chr); }

void vstr_cut_head_bytes(vstr_t *vstr, size_t bytes_to_cut) { vstr_cut_out_bytes(vstr, 0, bytes_to_cut); }

void vstr_cut_tail_bytes(vstr_t *vstr, size_t len) { vstr->len = len > vstr->len ? 0 : vstr->len - len; }

void vstr_cut_out_bytes(vstr_t *vstr, size_t byte_pos, size_t bytes_to_cut) {
    if (byte_pos >= vstr->len) {
        return;
    }
    // Comparing with the remaining length avoids computing byte_pos + bytes_to_cut, which could
    // overflow.
    if (bytes_to_cut >= vstr->len - byte_pos) {
        vstr->len = byte_pos;
    } else {
        // Cutting 2 bytes at position 1 of "abcdef" moves the 3 bytes "def" down and leaves
        // "adef".
        memmove(vstr->buf + byte_pos, vstr->buf + byte_pos + bytes_to_cut, vstr->len - byte_pos - bytes_to_cut);
        vstr->len -= bytes_to_cut;
    }
}

void vstr_printf(vstr_t *vstr, const char *fmt, ...) {
    hv_print_t print = {vstr, vstr_print_strn};
    va_list ap;
    va_start(ap, fmt);
    hv_vprintf(&print, fmt, ap);
    va_end(ap);
}
