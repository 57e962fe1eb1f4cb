// The memory reader: hands out the bytes of a buffer, then the end marker for ever.
#include "py/reader.h"

#include "py/misc.h"

// Keeps a cursor in a heap record that hv_reader_new_mem allocates and mem_close frees, so a
// reader must not be read after it is closed.
static hv_unichar_t mem_readbyte(void *data) {
    hv_reader_mem_t *reader = (hv_reader_mem_t *)data;
    if (reader->cur < reader->end) {
        return *reader->cur++;
    }
    return HV_READER_EOF;
}

static void mem_close(void *data) {
    hv_reader_mem_t *reader = (hv_reader_mem_t *)data;
    // The buffer must go first, since its address and length are read from the record freed below.
    if (reader->free_len != 0 && reader->free_len != (size_t)-1) {
        m_del(uint8_t, (void *)reader->beg, reader->free_len);
    }
    m_del_obj(hv_reader_mem_t, reader);
}

void hv_reader_new_mem(hv_reader_t *reader, const uint8_t *buf, size_t len, size_t free_len) {
    hv_reader_mem_t *rm = m_new_obj(hv_reader_mem_t);
    rm->free_len = free_len;
    rm->beg = buf;
    rm->cur = buf;
    rm->end = buf + len;
    reader->data = rm;
    reader->readbyte = mem_readbyte;
    reader->close = mem_close;
}
