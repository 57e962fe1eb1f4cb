// Expanding compressed messages, and the code tables and message records generated at build time.
#include "supervisor/shared/translate/translate.h"

#include <stdint.h>
#include <string.h>

#include "py/hvprint.h"
#include "py/qstr.h"

typedef uint8_t mchar_t;

#include "genhdr/compressed_messages_data.generated.h"

namespace {

// Interned-string numbers in a message run from 0 to 2047.
constexpr unsigned QSTR_REF_BITS = 11;
constexpr mchar_t SYMBOL_QSTR = 1;
constexpr mchar_t SYMBOL_WORD_FIRST = 0x80;
constexpr unsigned WORD_MIN_LEN = 2;
// lengths[i] counts the codes of i + 1 bits, so the table's size is also the longest code.
constexpr unsigned MAX_CODE_BITS = sizeof(lengths);

static_assert(sizeof(wlencount) == 10, "dictionary entries are 2 to 11 bytes long");

// Walks each byte from bit 7 down to bit 0. The reader is passed by reference, so nested symbols
// take their bits from the same stream.
struct bit_reader {
    const uint8_t *byte;
    uint8_t mask;

    unsigned next() {
        unsigned bit = (*byte & mask) != 0;
        mask >>= 1;
        if (mask == 0) {
            mask = 0x80;
            ++byte;
        }
        return bit;
    }
};

// Writes the output of one symbol at `out`, never past `end`; answers the new end of the output.
char *emit_symbol(mchar_t symbol, bit_reader &bits, char *out, char *end) {
    if (symbol == SYMBOL_QSTR) {
        qstr q = 0;
        for (unsigned i = 0; i < QSTR_REF_BITS; i++) {
            q = (q << 1) | bits.next();
        }
        size_t len;
        const uint8_t *data = qstr_data(q, &len);
        // The string's text is copied as it is, not decoded as symbols, and cut to the room left.
        if (len > size_t(end - out)) {
            len = size_t(end - out);
        }
        memcpy(out, data, len);
        return out + len;
    }
    if (symbol >= SYMBOL_WORD_FIRST) {
        // Entries are stored by length, shortest first. With counts 3, 2, ..., entry 4 skips three
        // 2-byte words (6 bytes) and is the second 3-byte word, at offset 6 + 3.
        unsigned w = symbol - SYMBOL_WORD_FIRST;
        const char *pos = words;
        unsigned n = WORD_MIN_LEN;
        for (uint8_t count : wlencount) {
            if (w < count) {
                const char *word = pos + w * n;
                for (unsigned i = 0; i < n && out < end; i++) {
                    out = emit_symbol((mchar_t)word[i], bits, out, end);
                }
                return out;
            }
            w -= count;
            pos += count * n;
            n++;
        }
        return out;  // not produced by the build
    }
    if (out < end) {
        *out++ = (char)symbol;
    }
    return out;
}

}  // namespace

size_t decompress_length(hv_rom_error_text_t compressed) { return size_t(compressed->data) + 1; }

char *decompress(hv_rom_error_text_t compressed, char *decompressed) {
    size_t length = compressed->data;
    bit_reader bits = {(const uint8_t *)compressed + 1, 0x80};
    char *out = decompressed;
    char *end = decompressed + length;
    // The stream has no end mark: the output length alone stops decoding, so any bits left over
    // are ignored.
    while (out < end) {
        unsigned code = 0, limit = 0, searched = 0;
        for (unsigned n_bits = 1;; n_bits++) {
            code = (code << 1) | bits.next();
            if (code < limit) {
                break;
            }
            // Tested before lengths[n_bits] is read, which keeps the index inside the table.
            if (n_bits >= MAX_CODE_BITS) {
                // Only a corrupted record gets here; end the text rather than read on.
                *out = 0;
                return decompressed;
            }
            // limit is one past the last code of the next length, and searched counts the symbols
            // up to there. With lengths[1] = 1 and lengths[2] = 3, the 3-bit limit is 5 and
            // searched is 4, so code 3 selects values[2].
            limit = (limit << 1) + lengths[n_bits];
            searched += lengths[n_bits];
        }
        out = emit_symbol(values[code + searched - limit], bits, out, end);
    }
    *out = 0;
    return decompressed;
}
