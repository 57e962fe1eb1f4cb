// The buffered byte reader over a file, used by the lexer to import and run source files.
#include <string.h>

#include "extmod/vfs.h"
#include "py/reader.h"
#include "py/runtime.h"
#include "py/stream.h"

namespace {

// Bytes from bufpos up to buflen are waiting to be read. A buflen below bufsize records that the
// last fill was short, which serves as the end mark. The counters are single bytes, so the buffer
// behind the record can hold at most 255.
typedef struct hv_reader_vfs_t {
    hv_obj_t file;
    uint8_t bufpos;
    uint8_t buflen;
    uint8_t bufsize;
    uint8_t buf[];
} hv_reader_vfs_t;

hv_unichar_t vfs_readbyte(void *data) {
    hv_reader_vfs_t *reader = (hv_reader_vfs_t *)data;
    if (reader->bufpos >= reader->buflen) {
        // With a 25-byte buffer, a 60-byte file is filled as 25, 25 and 10, and the 10 ends it
        // without another read. A 50-byte file needs a third read, which answers 0.
        if (reader->buflen < reader->bufsize) {
            return HV_READER_EOF;  // the last fill was short: the file has ended
        }
        int errcode;
        const hv_stream_p_t *stream = hv_get_stream(reader->file);
        hv_uint_t n = stream->read(reader->file, reader->buf, reader->bufsize, &errcode);
        if (n == HV_STREAM_ERROR || n == 0) {
            reader->buflen = reader->bufpos = 0;  // short: every later call answers the end too
            return HV_READER_EOF;
        }
        reader->buflen = (uint8_t)n;
        reader->bufpos = 0;
    }
    return reader->buf[reader->bufpos++];
}

void vfs_close(void *data) {
    hv_reader_vfs_t *reader = (hv_reader_vfs_t *)data;
    hv_stream_close(reader->file);
    m_free(reader);
}

}  // namespace

void hv_vfs_reader_new_file(hv_reader_t *reader, qstr filename) {
    hv_obj_t args[2] = {hv_obj_new_qstr(filename), HV_ROM_QSTR(HV_QSTR_rb)};
    hv_obj_t file = hv_call_function_n_kw(HV_OBJ_FROM_PTR(&hv_builtin_open_obj), 2, 0, args);
    const hv_stream_p_t *stream = hv_get_stream_raise(file, HV_STREAM_OP_READ | HV_STREAM_OP_IOCTL);
    int errcode;
    hv_uint_t size = stream->ioctl(file, HV_STREAM_GET_BUFFER_SIZE, 0, &errcode);
    // A stream that cannot name a size gets 25; FAT files do, as their ioctl refuses this request.
    // Other answers are held between 9 and 255 so that bufsize and the two counters fit in a byte.
    if (size == HV_STREAM_ERROR || size == 0) {
        size = 25;
    } else if (size < 9) {
        size = 9;
    } else if (size > 255) {
        size = 255;
    }
    hv_reader_vfs_t *rv = (hv_reader_vfs_t *)m_malloc(sizeof(hv_reader_vfs_t) + size);
    rv->file = file;
    rv->bufsize = (uint8_t)size;
    rv->bufpos = 0;
    hv_uint_t n = stream->read(file, rv->buf, size, &errcode);
    if (n == HV_STREAM_ERROR) {
        hv_stream_close(file);
        hv_raise_OSError(errcode);
    }
    rv->buflen = (uint8_t)n;
    reader->data = rv;
    reader->readbyte = vfs_readbyte;
    reader->close = vfs_close;
}
