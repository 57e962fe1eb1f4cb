// Advertising data as it goes on the air: a sequence of elements, each a length byte L followed by L bytes
// (the element's type, then L - 1 bytes of data). Nothing here allocates or touches the interpreter, so the
// scan callbacks (outside the interpreter) and the fuzz target use it as it is.
#pragma once

#include <stddef.h>
#include <stdint.h>

constexpr size_t BLEIO_MAX_AD_ELEMENTS = 16;
constexpr size_t BLEIO_MAX_AD_DATA = 31;

struct bleio_ad_element_t {
    uint8_t type;
    uint8_t data_len;
    const uint8_t *data;  // into the storage given to the parser
};

// Splits `len` bytes of advertising data into elements, their data copied into `storage` (31 bytes); a
// length byte of 0 is skipped. Answers the element count, or -1 for more than 16 elements, an element
// running past the end, or more than 31 bytes of element data in all.
int bleio_parse_advertising_data(const uint8_t *data, size_t len, bleio_ad_element_t elements[BLEIO_MAX_AD_ELEMENTS],
    uint8_t storage[BLEIO_MAX_AD_DATA]);

// Whether advertising data matches a prefix list: `prefixes` is a sequence of prefixes, each a length byte
// P and P bytes (an element type and the start of its data). A prefix matches when an element of the data
// (read from the start, up to the end or a zero length byte) has a length of at least P and its first P
// bytes after the length byte equal the prefix. No prefixes match anything; prefixes never match no data.
// With `any`, one matching prefix is enough; otherwise every prefix must match. A prefix list that runs
// past its end does not match with its last, cut-off prefix.
bool bleio_scanentry_data_matches(
    const uint8_t *data, size_t len, const uint8_t *prefixes, size_t prefix_len, bool any);
