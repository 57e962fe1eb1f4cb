// zlib.decompress over the zlib library's inflater, with every block the inflater needs taken from the
// collected heap so that a hostile stream can use no more memory than the board's heap holds.
#include "shared-module/zlib/decompress.h"

#include <zlib.h>

#include "py/misc.h"
#include "py/objarray.h"
#include "py/runtime.h"

namespace {

// The output buffer starts at the input's length rounded up to this and grows by GROW_BYTES when full.
constexpr size_t START_ROUNDING = 16;
constexpr size_t GROW_BYTES = 256;

// Scanned blocks: the inflater's state points to its window and back to the stream.
voidpf inflater_alloc(voidpf, uInt items, uInt size) { return m_malloc_maybe(m_array_size(items, size)); }
void inflater_free(voidpf, voidpf block) { m_free(block); }

// The inflater's window mode: gzip and raw streams carry no window size, so they get the largest (which
// reads streams made with any smaller one); 0 takes a zlib stream's window size from its header.
int window_bits_of(hv_int_t wbits) {
    if (wbits >= 16) {
        return 16 + MAX_WBITS;
    }
    if (wbits < 0) {
        return -MAX_WBITS;
    }
    return 0;
}

// Ends the inflater and drops its blocks and the output.
void release(z_stream *stream, uint8_t *out) {
    inflateEnd(stream);
    m_free(stream);
    m_free(out);
}

// The inflater's answer `code` (negative, or Z_NEED_DICT) as the exception of a failed call.
[[noreturn]] void raise_inflate_error(int code) {
    if (code == Z_MEM_ERROR) {
        hv_raise_type(&hv_type_MemoryError);  // the inflater's state or window did not fit
    }
    // A stream that asks for a preset dictionary cannot be read without one: for this call it is corrupt.
    if (code == Z_NEED_DICT) {
        code = Z_DATA_ERROR;
    }
    hv_raise_type_arg(&hv_type_ValueError, HV_OBJ_NEW_SMALL_INT(code));
}

}  // namespace

hv_obj_t shared_module_zlib_decompress(const uint8_t *data, size_t len, hv_int_t wbits) {
    z_stream *stream = (z_stream *)m_malloc(sizeof(z_stream));
    stream->zalloc = inflater_alloc;
    stream->zfree = inflater_free;
    stream->opaque = Z_NULL;
    stream->next_in = (Bytef *)data;
    int code = inflateInit2(stream, window_bits_of(wbits));
    if (code != Z_OK) {
        m_free(stream);
        raise_inflate_error(code);
    }
    size_t out_size = (len + START_ROUNDING - 1) / START_ROUNDING * START_ROUNDING;
    if (out_size == 0) {
        out_size = START_ROUNDING;
    }
    uint8_t *out = (uint8_t *)m_malloc_maybe_without_collect(out_size);
    if (out == nullptr) {
        release(stream, nullptr);
        m_malloc_fail(out_size);
    }
    // zlib counts input in uInt, as wide as size_t here.
    static_assert(sizeof(uInt) == sizeof(size_t), "the whole input is handed to the inflater at once");
    stream->avail_in = (uInt)len;
    size_t produced = 0;
    for (;;) {
        stream->next_out = out + produced;
        stream->avail_out = (uInt)(out_size - produced);
        code = inflate(stream, Z_NO_FLUSH);
        produced = out_size - stream->avail_out;
        if (code == Z_STREAM_END) {
            break;
        }
        if (code != Z_OK && code != Z_BUF_ERROR) {
            release(stream, out);
            raise_inflate_error(code);
        }
        if (stream->avail_out == 0) {
            uint8_t *grown = (uint8_t *)m_realloc_maybe(out, out_size + GROW_BYTES, true);
            if (grown == nullptr) {
                release(stream, out);
                m_malloc_fail(out_size + GROW_BYTES);
            }
            out = grown;
            out_size += GROW_BYTES;
        } else {
            // Room left and no stream end: the input ran out before the stream did.
            release(stream, out);
            raise_inflate_error(Z_BUF_ERROR);
        }
    }
    inflateEnd(stream);
    m_free(stream);
    if (produced == 0) {
        m_free(out);
        return hv_obj_new_bytearray(0, nullptr);
    }
    uint8_t *shrunk = (uint8_t *)m_realloc_maybe(out, produced, false);
    return hv_obj_new_bytearray_by_ref(produced, shrunk != nullptr ? shrunk : out);
}
