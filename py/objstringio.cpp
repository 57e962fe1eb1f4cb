// In-memory files: io.StringIO (text) and io.BytesIO (binary), streams over a growable byte buffer.
//
// Invariants: `vstr` is null exactly when the file is closed. While `ref_obj` is set the buffer is a fixed
// vstr over the bytes of that (immutable) string, which the record keeps alive; the first write copies the
// bytes into a heap buffer and clears `ref_obj`, so a borrowed buffer is never written. `pos` may lie beyond
// the content; a write there fills the gap with zero bytes.
#include <string.h>

#include "py/objstr.h"
#include "py/runtime.h"
#include "py/stream.h"

namespace {

// The record is shared by the text and binary kinds; nothing in it says which one it is.
typedef struct hv_obj_stringio_t {
    hv_obj_base_t base;
    vstr_t *vstr;
    // An offset in bytes, for the text kind too, since read and write use it directly as an index
    // into the buffer.
    hv_uint_t pos;
    // The str or bytes whose storage is borrowed, or HV_OBJ_NULL when the file has a heap buffer
    // of its own.
    hv_obj_t ref_obj;
} hv_obj_stringio_t;

// Must run before `vstr` is dereferenced, because a closed file has a null one. Closing itself
// skips this check.
void check_open(const hv_obj_stringio_t *self) {
    if (self->vstr == nullptr) {
        hv_raise_ValueError(HV_ERROR_TEXT("I/O operation on closed file"));
    }
}

// Declared ahead of its definition because it compares against bytesio_stream_p, which can only be
// set up after the functions it points to.
bool is_bytes_io(hv_obj_t self_in);

void stringio_print(const hv_print_t *print, hv_obj_t self_in, hv_print_kind_t kind) {
    (void)kind;
    // Works on a closed file as well, as neither `vstr` nor its content is touched. The cast keeps
    // just the part of the address that fits in an unsigned int.
    hv_printf(print, is_bytes_io(self_in) ? "<io.BytesIO 0x%x>" : "<io.StringIO 0x%x>", (unsigned)(uintptr_t)self_in);
}

hv_uint_t stringio_read(hv_obj_t o_in, void *buf, hv_uint_t size, int *errcode) {
    (void)errcode;
    hv_obj_stringio_t *o = (hv_obj_stringio_t *)o_in;
    check_open(o);
    // The comparison comes before the subtraction because both values are unsigned: with 5 bytes
    // and `pos` at 8, 5 - 8 would wrap to a huge count. At or past the end the result is 0, so
    // read returns 0 and leaves `pos` where it is.
    hv_uint_t remaining = o->pos < o->vstr->len ? o->vstr->len - o->pos : 0;
    if (size > remaining) {
        size = remaining;
    }
    memcpy(buf, o->vstr->buf + o->pos, size);
    o->pos += size;
    return size;
}

// Replaces a borrowed buffer by a heap copy of its bytes, so it can be written.
void stringio_copy_on_write(hv_obj_stringio_t *o) {
    size_t len = o->vstr->len;
    // At least one byte is allocated, so an empty string also yields a real heap buffer, and
    // `alloc` below has to record the same size.
    char *copy = m_new(char, len == 0 ? 1 : len);
    memcpy(copy, o->vstr->buf, len);
    o->vstr->buf = copy;
    o->vstr->alloc = len == 0 ? 1 : len;
    o->vstr->fixed_buf = false;
    // Dropping the reference marks the buffer as owned: later writes skip the copy and close hands
    // the record to vstr_free.
    o->ref_obj = HV_OBJ_NULL;
}

hv_uint_t stringio_write(hv_obj_t o_in, const void *buf, hv_uint_t size, int *errcode) {
    hv_obj_stringio_t *o = (hv_obj_stringio_t *)o_in;
    check_open(o);
    // This has to come before any growth or memcpy below, since both change the buffer in place.
    if (o->ref_obj != HV_OBJ_NULL) {
        stringio_copy_on_write(o);
    }
    hv_uint_t new_pos;
    // The end position is computed before anything is grown or copied, so a size that would wrap
    // it fails with HV_EFBIG and leaves content and `pos` unchanged.
    if (__builtin_add_overflow(o->pos, size, &new_pos)) {
        *errcode = HV_EFBIG;
        return HV_STREAM_ERROR;
    }
    size_t org_len = o->vstr->len;
    // With 3 bytes of content, `pos` at 5 and 2 bytes to write, new_pos is 7: the buffer grows by
    // 4, bytes 3 and 4 are zeroed, and the data lands in 5 and 6. A write that ends inside the
    // content overwrites it and keeps the length.
    if (new_pos > org_len) {
        vstr_add_len(o->vstr, new_pos - org_len);
        if (o->pos > org_len) {
            memset(o->vstr->buf + org_len, 0, o->pos - org_len);
        }
    }
    memcpy(o->vstr->buf + o->pos, buf, size);
    o->pos = new_pos;
    return size;
}

hv_uint_t stringio_ioctl(hv_obj_t o_in, hv_uint_t request, uintptr_t arg, int *errcode) {
    hv_obj_stringio_t *o = (hv_obj_stringio_t *)o_in;
    // Handled before check_open so that closing a second time succeeds and does nothing. A
    // borrowed buffer is not given to vstr_free, because its bytes belong to the string.
    if (request == HV_STREAM_CLOSE) {
        if (o->vstr != nullptr && o->ref_obj == HV_OBJ_NULL) {
            vstr_free(o->vstr);
        }
        o->vstr = nullptr;
        o->ref_obj = HV_OBJ_NULL;
        return 0;
    }
    check_open(o);
    switch (request) {
        case HV_STREAM_SEEK: {
            hv_stream_seek_t *s = (hv_stream_seek_t *)arg;
            // The base stays 0 for whence 0, becomes the current position for 1 and the content
            // length for 2.
            hv_uint_t ref = 0;
            if (s->whence == 1) {
                ref = o->pos;
            } else if (s->whence == 2) {
                ref = o->vstr->len;
            } else if (s->whence != 0) {
                *errcode = HV_EINVAL;
                return HV_STREAM_ERROR;
            }
            hv_uint_t new_pos;
            if (s->offset < 0) {
                // Negating in unsigned arithmetic is defined even for the most negative offset,
                // where a signed negation would overflow. From a base of 10, an offset of -3 gives
                // 7 and -12 gives 0.
                hv_uint_t back = 0u - (hv_uint_t)s->offset;
                new_pos = back > ref ? 0 : ref - back;  // a step back past the start stops at the start
            } else if (__builtin_add_overflow(ref, (hv_uint_t)s->offset, &new_pos)) {
                *errcode = HV_EINVAL;
                return HV_STREAM_ERROR;
            }
            o->pos = new_pos;
            // The resulting position goes back to the caller through the request structure; the
            // return value only signals success.
            s->offset = (hv_int_t)new_pos;
            return 0;
        }
        case HV_STREAM_FLUSH:
            return 0;
        default:
            *errcode = HV_EINVAL;
            return HV_STREAM_ERROR;
    }
}

// Returns the whole content from byte 0, wherever `pos` stands, and does not move it.
hv_obj_t stringio_getvalue(hv_obj_t self_in) {
    self_in = hv_stream_self(self_in);
    hv_obj_stringio_t *self = (hv_obj_stringio_t *)self_in;
    check_open(self);
    const uint8_t *data = (const uint8_t *)self->vstr->buf;
    if (is_bytes_io(self_in)) {
        return hv_obj_new_bytes(data, self->vstr->len);
    }
    return hv_obj_new_str((const char *)data, self->vstr->len);
}
HV_DEFINE_CONST_FUN_OBJ_1(stringio_getvalue_obj, stringio_getvalue);

hv_obj_t stringio_make_new(const hv_obj_type_t *type, size_t n_args, size_t n_kw, const hv_obj_t *args) {
    hv_arg_check_num(n_args, n_kw, 0, 1, false);
    hv_obj_stringio_t *o = hv_obj_malloc(hv_obj_stringio_t, type);
    o->pos = 0;
    o->ref_obj = HV_OBJ_NULL;
    // Initial capacity, not content: the file starts out with length 0.
    size_t sz = 16;
    if (n_args > 0) {
        hv_obj_t init = args[0];
        if (hv_obj_is_small_int(init)) {
            sz = (size_t)hv_obj_get_int(init);
        } else {
            const hv_obj_type_t *init_type = hv_obj_get_type(init);
            // The type is recognised by its binary operator function, which str and bytes share,
            // so one test covers both.
            if (HV_OBJ_TYPE_GET_SLOT_OR_NULL(init_type, binary_op) == hv_obj_str_binary_op) {
                // A str or bytes: borrow its bytes until the first write.
                size_t len;
                const char *data = hv_obj_str_get_data(init, &len);
                o->vstr = m_new_obj(vstr_t);
                vstr_init_fixed_buf(o->vstr, len, (char *)data);
                // The borrowed bytes count as content from the start, so reads and seeks from the
                // end work without a copy.
                o->vstr->len = len;
                o->ref_obj = init;
                return HV_OBJ_FROM_PTR(o);
            }
            hv_buffer_info_t bufinfo;
            // Other buffer objects may be mutable, so their bytes are copied at once and `ref_obj`
            // stays null.
            hv_get_buffer_raise(init, &bufinfo, HV_BUFFER_READ);
            o->vstr = vstr_new(bufinfo.len);
            vstr_add_strn(o->vstr, (const char *)bufinfo.buf, bufinfo.len);
            return HV_OBJ_FROM_PTR(o);
        }
    }
    o->vstr = vstr_new(sz);
    return HV_OBJ_FROM_PTR(o);
}

// One table serves both types; what differs between text and binary comes from the protocol
// record, not from the methods.
const hv_rom_map_elem_t stringio_locals_dict_table[] = {
    {HV_ROM_QSTR(HV_QSTR_read), HV_ROM_PTR(&hv_stream_read_obj)},
    {HV_ROM_QSTR(HV_QSTR_readinto), HV_ROM_PTR(&hv_stream_readinto_obj)},
    {HV_ROM_QSTR(HV_QSTR_readline), HV_ROM_PTR(&hv_stream_unbuffered_readline_obj)},
    {HV_ROM_QSTR(HV_QSTR_write), HV_ROM_PTR(&hv_stream_write_obj)},
    {HV_ROM_QSTR(HV_QSTR_seek), HV_ROM_PTR(&hv_stream_seek_obj)},
    {HV_ROM_QSTR(HV_QSTR_tell), HV_ROM_PTR(&hv_stream_tell_obj)},
    {HV_ROM_QSTR(HV_QSTR_flush), HV_ROM_PTR(&hv_stream_flush_obj)},
    {HV_ROM_QSTR(HV_QSTR_close), HV_ROM_PTR(&hv_stream_close_obj)},
    {HV_ROM_QSTR(HV_QSTR_getvalue), HV_ROM_PTR(&stringio_getvalue_obj)},
    {HV_ROM_QSTR(HV_QSTR___enter__), HV_ROM_PTR(&hv_stream_enter_obj)},
    {HV_ROM_QSTR(HV_QSTR___exit__), HV_ROM_PTR(&hv_stream___exit___obj)},
};
HV_DEFINE_CONST_DICT(stringio_locals_dict, stringio_locals_dict_table);

// The two records differ only in the fifth field. They must remain separate objects, because
// is_bytes_io tells the kinds apart by address.
const hv_stream_p_t stringio_stream_p = {0, stringio_read, stringio_write, stringio_ioctl, true, false};
const hv_stream_p_t bytesio_stream_p = {0, stringio_read, stringio_write, stringio_ioctl, false, false};

}  // namespace

// In C++ a const object at namespace scope is local to its file unless declared extern first;
// these declarations give the two types external linkage.
extern const hv_obj_type_t hv_type_stringio;
extern const hv_obj_type_t hv_type_bytesio;
HV_DEFINE_CONST_OBJ_TYPE(hv_type_stringio, HV_QSTR_StringIO, TYPEFLAG_ITER_IS_STREAM, make_new, stringio_make_new,
    print, stringio_print, iter, hv_stream_unbuffered_iter, protocol, &stringio_stream_p, locals_dict,
    &stringio_locals_dict);
HV_DEFINE_CONST_OBJ_TYPE(hv_type_bytesio, HV_QSTR_BytesIO, TYPEFLAG_ITER_IS_STREAM, make_new, stringio_make_new, print,
    stringio_print, iter, hv_stream_unbuffered_iter, protocol, &bytesio_stream_p, locals_dict, &stringio_locals_dict);

namespace {
// Compares the stream protocol, not the type pointer, so whatever object resolves to
// bytesio_stream_p counts as binary.
bool is_bytes_io(hv_obj_t self_in) { return hv_get_stream(self_in) == &bytesio_stream_p; }
}  // namespace
