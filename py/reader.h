// Byte sources for the lexer and the compiled-module loader.
//
// A reader hands out one byte at a time and answers HV_READER_EOF (all bits set) for ever once the input is
// exhausted. The memory reader reads a buffer; the file reader (hv_hal_reader_new_file) belongs to the
// system and has the same three operations.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "py/qstr.h"

typedef uint32_t hv_unichar_t;  // a byte 0..255, or HV_READER_EOF
inline constexpr hv_unichar_t HV_READER_EOF = (hv_unichar_t)-1;

typedef struct hv_reader_t {
    void *data;
    hv_unichar_t (*readbyte)(void *data);
    void (*close)(void *data);
} hv_reader_t;

// The memory reader's state. free_len is the length of the buffer to free on close; 0 or all-ones means the
// buffer belongs to someone else (caller-owned or read-only) and is left alone.
typedef struct hv_reader_mem_t {
    size_t free_len;
    const uint8_t *beg;
    const uint8_t *cur;
    const uint8_t *end;
} hv_reader_mem_t;

void hv_reader_new_mem(hv_reader_t *reader, const uint8_t *buf, size_t len, size_t free_len);
