// The stream protocol's generic operations and the Python methods every stream type shares.
#include "py/stream.h"

#include <string.h>

#include "py/objlist.h"
#include "py/objstr.h"
#include "py/objtype.h"
#include "py/runtime.h"

// Moves bytes between Python objects and the function table in a type's protocol slot, and turns
// the outcome into Python values. A call usually looks up and checks the table on the object as
// passed, then runs the function on what hv_stream_self yields, which for an instance of a user
// class is its native part. Bulk transfers loop in hv_stream_rw, while reads of unknown or
// character-counted length go through read_step, and seek, flush and close go through
// stream_ioctl. An EAGAIN with nothing transferred becomes None, other errors raise OSError, and
// buffers are freed before raising. No state is kept here between calls.
hv_obj_t hv_stream_self(hv_obj_t obj) {
    if (hv_obj_is_obj(obj) && obj != HV_OBJ_NULL && (hv_obj_get_type(obj)->flags & TYPEFLAG_USER_CLASS)) {
        hv_obj_t native = ((hv_obj_instance_t *)obj)->subobj[0];
        // Checked before the native part is handed out, as the protocol functions work directly on
        // its record.
        hv_obj_assert_native_inited(native);
        return native;
    }
    return obj;
}

const hv_stream_p_t *hv_get_stream(hv_obj_t obj) {
    const hv_obj_type_t *type = hv_obj_get_type(obj);
    return (const hv_stream_p_t *)HV_OBJ_TYPE_GET_SLOT_OR_NULL(type, protocol);
}

// The null test comes first because the later ones read through the pointer. With flags 0 it is
// enough that the type has a protocol at all.
const hv_stream_p_t *hv_get_stream_raise(hv_obj_t obj, int flags) {
    const hv_stream_p_t *stream = hv_get_stream(obj);
    if (stream == nullptr || ((flags & HV_STREAM_OP_READ) && stream->read == nullptr)
        || ((flags & HV_STREAM_OP_WRITE) && stream->write == nullptr)
        || ((flags & HV_STREAM_OP_IOCTL) && stream->ioctl == nullptr)) {
        hv_raise_OSError_msg(HV_ERROR_TEXT("stream operation not supported"));
    }
    return stream;
}

// Does not check the table, so the caller must first have established that the needed function
// exists, as hv_stream_write does with hv_get_stream_raise. With size 10, a transfer of 4 followed
// by EAGAIN answers 4 with *errcode 0; EAGAIN on the first try answers 0 with *errcode still set;
// another error after 4 bytes answers 4 with *errcode set. Callers must therefore test *errcode,
// not the count.
hv_uint_t hv_stream_rw(hv_obj_t obj, void *buf_in, hv_uint_t size, int *errcode, unsigned flags) {
    obj = hv_stream_self(obj);
    uint8_t *buf = (uint8_t *)buf_in;
    const hv_stream_p_t *stream = hv_get_stream(obj);
    hv_uint_t done = 0;
    *errcode = 0;
    while (size > 0) {
        hv_uint_t out = (flags & HV_STREAM_RW_WRITE) ? stream->write(obj, buf, size, errcode)
                                                     : stream->read(obj, buf, size, errcode);
        if (out == HV_STREAM_ERROR) {
            if (hv_is_nonblocking_error(*errcode) && done > 0) {
                *errcode = 0;
            }
            return done;
        }
        // A zero count ends the loop without an error; going on could spin forever at the end of a
        // stream.
        if (out == 0) {
            return done;
        }
        done += out;
        if (flags & HV_STREAM_RW_ONCE) {
            return done;
        }
        buf += out;
        size -= out;
    }
    return done;
}

// The write flag is added here, so callers may pass 0 or just HV_STREAM_RW_ONCE. The cast drops
// const only because hv_stream_rw has one pointer for both directions; with that flag set it only
// calls the write function.
hv_obj_t hv_stream_write(hv_obj_t self_in, const void *buf, size_t len, unsigned flags) {
    int error;
    hv_get_stream_raise(self_in, HV_STREAM_OP_WRITE);
    hv_uint_t out = hv_stream_rw(self_in, (void *)buf, len, &error, flags | HV_STREAM_RW_WRITE);
    if (error != 0) {
        // hv_stream_rw leaves EAGAIN set only when nothing was written, so None never hides a
        // partial write.
        if (hv_is_nonblocking_error(error)) {
            return hv_const_none;
        }
        hv_raise_OSError(error);
    }
    return hv_obj_new_int_from_uint(out);
}

// The result is dropped: a sink has no way to report a count, so output refused with EAGAIN is
// lost silently while other errors still raise.
void hv_stream_write_adaptor(void *self, const char *buf, size_t len) {
    hv_stream_write(HV_OBJ_FROM_PTR(self), buf, len, HV_STREAM_RW_WRITE);
}

namespace {

// The table comes from the object as passed, but the call gets its native part. *errcode is
// cleared first, so it holds a defined value even if the stream leaves it alone.
hv_uint_t stream_ioctl(hv_obj_t stream, hv_uint_t request, uintptr_t arg, int *errcode) {
    const hv_stream_p_t *p = hv_get_stream_raise(stream, HV_STREAM_OP_IOCTL);
    *errcode = 0;
    return p->ioctl(hv_stream_self(stream), request, arg, errcode);
}

void stream_ioctl_or_raise(hv_obj_t stream, hv_uint_t request) {
    int error;
    // Any answer other than HV_STREAM_ERROR counts as success.
    if (stream_ioctl(stream, request, 0, &error) == HV_STREAM_ERROR) {
        hv_raise_OSError(error);
    }
}

// The result object of a read: str for a text stream (UTF-8 checked), bytes otherwise.
hv_obj_t read_result(const hv_stream_p_t *stream, vstr_t *vstr) {
    return stream->is_text ? hv_obj_new_str_from_vstr(vstr) : hv_obj_new_bytes_from_vstr(vstr);
}

// One read of up to `size` bytes into `p` (inside `vstr`): *out is the count, 0 at the end of the stream or
// at an EAGAIN after something was read. False (buffer freed) when EAGAIN came before anything was read;
// other errors free the buffer and raise OSError.
bool read_step(hv_obj_t self_in, const hv_stream_p_t *stream, vstr_t *vstr, char *p, size_t size, hv_uint_t *out) {
    int error;
    *out = stream->read(hv_stream_self(self_in), p, size, &error);
    if (*out != HV_STREAM_ERROR) {
        return true;
    }
    *out = 0;
    // The callers add to vstr->len only after a step succeeds, so here it counts the bytes of
    // earlier steps. If there are some, EAGAIN looks like the end of the stream and the caller
    // returns what it has.
    if (hv_is_nonblocking_error(error) && vstr->len > 0) {
        return true;
    }
    // Freed before the raise, which does not come back here.
    vstr_clear(vstr);
    if (hv_is_nonblocking_error(error)) {
        return false;
    }
    hv_raise_OSError(error);
}

// read() / read(-1): everything up to the end, in 256-byte steps.
hv_obj_t stream_readall(hv_obj_t self_in, const hv_stream_p_t *stream) {
    const size_t step = 256;
    vstr_t vstr;
    vstr_init(&vstr, step);
    size_t room = step;
    char *p = vstr.buf;
    for (;;) {
        hv_uint_t out;
        if (!read_step(self_in, stream, &vstr, p, room, &out)) {
            return hv_const_none;
        }
        if (out == 0) {
            break;
        }
        vstr.len += out;
        room -= out;
        if (room == 0) {
            // The write position is taken from the call, as growing the buffer may move it.
            p = vstr_extend(&vstr, step);
            room = step;
        } else {
            p += out;
        }
    }
    return read_result(stream, &vstr);
}

hv_obj_t stream_read(size_t n_args, const hv_obj_t *args) {
    const hv_stream_p_t *stream = hv_get_stream_raise(args[0], HV_STREAM_OP_READ);
    // No argument, None and any negative number all mean reading to the end.
    hv_int_t sz = n_args > 1 && args[1] != hv_const_none ? hv_obj_get_int(args[1]) : -1;
    if (sz < 0) {
        return stream_readall(args[0], stream);
    }
    vstr_t vstr;
    vstr_init(&vstr, (size_t)sz);
    int error;
    if (!stream->is_text) {
        hv_uint_t out = hv_stream_rw(args[0], vstr.buf, (hv_uint_t)sz, &error, HV_STREAM_RW_READ);
        // An error is raised even if some bytes arrived before it, and those bytes are dropped.
        // EAGAIN after some bytes was already cleared, so that case gives a short result.
        if (error != 0) {
            vstr_clear(&vstr);
            if (hv_is_nonblocking_error(error)) {
                return hv_const_none;
            }
            hv_raise_OSError(error);
        }
        vstr.len = out;
        return read_result(stream, &vstr);
    }
    // Text: `sz` counts characters. Each byte read is classified: a lead byte starts a character (and says how
    // many continuation bytes must follow), a continuation byte completes part of the last one. Read again
    // for the characters still missing plus the continuation bytes the last character still lacks.
    size_t chars = 0, pending = 0;
    size_t more = (size_t)sz;
    // Each missing character needs at least one byte, so `more` never reaches past the last
    // character wanted. For sz 2 and the bytes 61 C3 A9, the first read takes 61 C3, giving chars
    // 2 and pending 1; the second takes just A9.
    while (more > 0) {
        vstr_ensure_extra(&vstr, more);
        // Computed after the buffer has grown, since growing may move it.
        char *p = vstr.buf + vstr.len;
        hv_uint_t out;
        if (!read_step(args[0], stream, &vstr, p, more, &out)) {
            return hv_const_none;
        }
        if (out == 0) {
            break;
        }
        for (hv_uint_t i = 0; i < out; i++) {
            uint8_t b = (uint8_t)p[i];
            if ((b & 0xC0) == 0x80) {
                // A stray continuation byte must not wrap the unsigned count.
                if (pending > 0) {
                    pending--;
                }
            } else {
                chars++;
                pending = b >= 0xF0 ? 3 : b >= 0xE0 ? 2 : b >= 0xC0 ? 1 : 0;
            }
        }
        vstr.len += out;
        more = (chars < (size_t)sz ? (size_t)sz - chars : 0) + pending;
    }
    return read_result(stream, &vstr);
}

hv_obj_t stream_readinto(size_t n_args, const hv_obj_t *args) {
    hv_get_stream_raise(args[0], HV_STREAM_OP_READ);
    hv_buffer_info_t bufinfo;
    hv_get_buffer_raise(args[1], &bufinfo, HV_BUFFER_WRITE);
    // Never more than the buffer holds, whatever count is asked for.
    size_t len = bufinfo.len;
    if (n_args > 2) {
        hv_int_t n = hv_obj_get_int(args[2]);
        // A negative count or one beyond the buffer leaves the buffer's length in force: for 8
        // bytes, 3 gives 3, while 20 and -1 give 8.
        if (n >= 0 && (size_t)n < len) {
            len = (size_t)n;
        }
    }
    int error;
    hv_uint_t out = hv_stream_rw(args[0], bufinfo.buf, len, &error, HV_STREAM_RW_READ);
    if (error != 0) {
        if (hv_is_nonblocking_error(error)) {
            return hv_const_none;
        }
        hv_raise_OSError(error);
    }
    return hv_obj_new_int_from_uint(out);
}

// The counts include self, so the forms are write(buf), write(buf, max_len) and write(buf, off,
// max_len). With 10 bytes, write(buf, 4, 3) sends bytes 4 to 6. A negative max_len becomes a huge
// unsigned value and so sets no limit.
hv_obj_t stream_write_method(size_t n_args, const hv_obj_t *args) {
    hv_buffer_info_t bufinfo;
    hv_get_buffer_raise(args[1], &bufinfo, HV_BUFFER_READ);
    size_t max_len = (size_t)-1;
    size_t off = 0;
    if (n_args == 3) {
        max_len = (size_t)hv_obj_get_int_truncated(args[2]);
    } else if (n_args == 4) {
        off = (size_t)hv_obj_get_int_truncated(args[2]);
        max_len = (size_t)hv_obj_get_int_truncated(args[3]);
        // Keeps the subtraction below from wrapping; an offset past the end, or a negative one,
        // writes nothing.
        if (off > bufinfo.len) {
            off = bufinfo.len;
        }
    }
    bufinfo.len -= off;
    return hv_stream_write(
        args[0], (const uint8_t *)bufinfo.buf + off, bufinfo.len < max_len ? bufinfo.len : max_len, HV_STREAM_RW_WRITE);
}

// One line, read byte by byte; `max_size` -1 means no limit. Null on EAGAIN before any byte.
hv_obj_t stream_readline_limited(hv_obj_t self_in, hv_int_t max_size) {
    const hv_stream_p_t *stream = hv_get_stream_raise(self_in, HV_STREAM_OP_READ);
    vstr_t vstr;
    vstr_init(&vstr, max_size < 0 ? 16 : (size_t)max_size);
    // The limit counts bytes, also on a text stream. A limit of 0 skips the loop and gives an
    // empty result.
    while (max_size < 0 || (hv_int_t)vstr.len < max_size) {
        // The length grows before the byte is read, so len 1 on EAGAIN means nothing has arrived,
        // and the unused byte must be taken off again when no data comes.
        char *p = vstr_add_len(&vstr, 1);
        int error;
        hv_uint_t out = stream->read(hv_stream_self(self_in), p, 1, &error);
        if (out == HV_STREAM_ERROR) {
            if (hv_is_nonblocking_error(error)) {
                if (vstr.len == 1) {
                    vstr_clear(&vstr);
                    return hv_const_none;
                }
                vstr.len -= 1;
                break;
            }
            vstr_clear(&vstr);
            hv_raise_OSError(error);
        }
        if (out == 0) {
            vstr.len -= 1;  // the end of the stream
            break;
        }
        // The line feed stays in the result, which is how callers tell a blank line from the end
        // of the stream. Reading single bytes leaves the next line untouched in the stream.
        if (*p == '\n') {
            break;
        }
    }
    return read_result(stream, &vstr);
}

hv_obj_t stream_unbuffered_readline(size_t n_args, const hv_obj_t *args) {
    hv_int_t max_size = -1;
    if (n_args > 1 && args[1] != hv_const_none) {
        max_size = hv_obj_get_int(args[1]);
    }
    return stream_readline_limited(args[0], max_size);
}

hv_obj_t stream_unbuffered_readlines(hv_obj_t self) {
    hv_obj_t lines = hv_obj_new_list(0, nullptr);
    for (;;) {
        hv_obj_t line = stream_readline_limited(self, -1);
        // None means no data for now and an empty line means the end; a blank line still holds its
        // line feed and is kept.
        if (line == hv_const_none || !hv_obj_is_true(line)) {
            break;
        }
        hv_obj_list_append(lines, line);
    }
    return lines;
}

hv_obj_t stream_seek_method(size_t n_args, const hv_obj_t *args) {
    hv_int_t offset = hv_obj_get_int(args[1]);
    int whence = n_args > 2 ? (int)hv_obj_get_int(args[2]) : 0;
    // A position before the start is refused without asking the stream; negative offsets are
    // passed on for the other origins.
    if (whence == 0 && offset < 0) {
        hv_raise_OSError(HV_EINVAL);
    }
    int error;
    hv_uint_t pos = hv_stream_seek(args[0], offset, whence, &error);
    if (pos == HV_STREAM_ERROR) {
        hv_raise_OSError(error);
    }
    return hv_obj_new_int_from_uint(pos);
}

hv_obj_t stream_tell(hv_obj_t self) {
    // A seek by 0 from the current position (whence 1) moves nothing and answers where the stream
    // stands.
    hv_obj_t args[3] = {self, hv_obj_new_small_int(0), hv_obj_new_small_int(1)};
    return stream_seek_method(3, args);
}

hv_obj_t stream_flush(hv_obj_t self) {
    hv_stream_flush(self);
    return hv_const_none;
}

hv_obj_t stream_close(hv_obj_t self) {
    hv_stream_close(self);
    return hv_const_none;
}

// Exception details passed by the with statement are ignored. None is false, so an exception from
// the body carries on after the close.
hv_obj_t stream___exit__(size_t n_args, const hv_obj_t *args) {
    (void)n_args;
    hv_stream_close(args[0]);
    return hv_const_none;
}

}  // namespace

hv_uint_t hv_stream_seek(hv_obj_t stream, hv_int_t offset, int whence, int *errcode) {
    hv_stream_seek_t seek_s;
    seek_s.offset = offset;
    seek_s.whence = whence;
    // The request carries the address of a local record, valid only during the call. The return
    // value just signals failure; the new position is read from the offset the stream wrote back.
    hv_uint_t res = stream_ioctl(stream, HV_STREAM_SEEK, (uintptr_t)&seek_s, errcode);
    if (res == HV_STREAM_ERROR) {
        return res;
    }
    return (hv_uint_t)seek_s.offset;
}

void hv_stream_close(hv_obj_t stream) { stream_ioctl_or_raise(stream, HV_STREAM_CLOSE); }

void hv_stream_flush(hv_obj_t stream) { stream_ioctl_or_raise(stream, HV_STREAM_FLUSH); }

hv_obj_t hv_stream_unbuffered_iter(hv_obj_t self) {
    hv_obj_t line = stream_readline_limited(self, -1);
    // EAGAIN before any byte ends the iteration just as the end of the stream does.
    if (line == hv_const_none || !hv_obj_is_true(line)) {
        return HV_OBJ_STOP_ITERATION;
    }
    return line;
}

// The argument bounds here and below include self, so 1 to 2 means read() or read(n). The
// functions index args relying on these minimums.
HV_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(hv_stream_read_obj, 1, 2, stream_read);
HV_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(hv_stream_readinto_obj, 2, 3, stream_readinto);
HV_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(hv_stream_unbuffered_readline_obj, 1, 2, stream_unbuffered_readline);
HV_DEFINE_CONST_FUN_OBJ_1(hv_stream_unbuffered_readlines_obj, stream_unbuffered_readlines);
HV_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(hv_stream_write_obj, 2, 4, stream_write_method);
HV_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(hv_stream_seek_obj, 2, 3, stream_seek_method);
HV_DEFINE_CONST_FUN_OBJ_1(hv_stream_tell_obj, stream_tell);
HV_DEFINE_CONST_FUN_OBJ_1(hv_stream_flush_obj, stream_flush);
HV_DEFINE_CONST_FUN_OBJ_1(hv_stream_close_obj, stream_close);
HV_DEFINE_CONST_FUN_OBJ_VAR(hv_stream___exit___obj, 1, stream___exit__);
HV_DEFINE_CONST_FUN_OBJ_1(hv_stream_enter_obj, hv_identity);
