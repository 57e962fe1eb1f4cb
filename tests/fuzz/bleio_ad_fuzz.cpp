// Fuzzes the advertising data parser and the prefix matcher with what a hostile device could send: the
// first byte splits the input into advertising data and a prefix list. Checks that the parser's elements
// lie in its storage and add up to at most 31 bytes, and that the matcher's two modes agree where they must.
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>

#include "shared-module/_bleio/advertising_data.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *input, size_t size) {
    if (size == 0) return 0;
    size_t split = input[0] < size - 1 ? input[0] : size - 1;
    const uint8_t *data = input + 1;
    const uint8_t *prefixes = data + split;
    size_t prefix_len = size - 1 - split;

    bleio_ad_element_t elements[BLEIO_MAX_AD_ELEMENTS];
    uint8_t storage[BLEIO_MAX_AD_DATA];
    int count = bleio_parse_advertising_data(data, split, elements, storage);
    if (count > (int)BLEIO_MAX_AD_ELEMENTS) abort();
    size_t total = 0;
    for (int i = 0; i < count; i++) {
        if (elements[i].data < storage || elements[i].data + elements[i].data_len > storage + sizeof storage) abort();
        total += elements[i].data_len;
    }
    if (total > BLEIO_MAX_AD_DATA) abort();

    bool any = bleio_scanentry_data_matches(data, split, prefixes, prefix_len, true);
    bool all = bleio_scanentry_data_matches(data, split, prefixes, prefix_len, false);
    if (prefix_len == 0 && (!any || !all)) abort();
    if (prefix_len > 0 && split == 0 && (any || all)) abort();
    // One prefix covering the whole list: both modes answer the same.
    if (prefix_len > 0 && (size_t)prefixes[0] + 1 == prefix_len && any != all) abort();
    return 0;
}
