#include "shared-module/_bleio/advertising_data.h"

#include <string.h>

int bleio_parse_advertising_data(const uint8_t *data, size_t len, bleio_ad_element_t elements[BLEIO_MAX_AD_ELEMENTS],
    uint8_t storage[BLEIO_MAX_AD_DATA]) {
    size_t count = 0, used = 0, i = 0;
    while (i < len) {
        size_t element_len = data[i++];
        if (element_len == 0) continue;
        if (count == BLEIO_MAX_AD_ELEMENTS || element_len > len - i) return -1;
        size_t data_len = element_len - 1;
        if (data_len > BLEIO_MAX_AD_DATA - used) return -1;
        memcpy(storage + used, data + i + 1, data_len);
        elements[count].type = data[i];
        elements[count].data_len = (uint8_t)data_len;
        elements[count].data = storage + used;
        used += data_len;
        count++;
        i += element_len;
    }
    return (int)count;
}

namespace {
// Whether one prefix (its `p` bytes) begins some element of the data.
bool prefix_in(const uint8_t *data, size_t len, const uint8_t *prefix, size_t p) {
    size_t i = 0;
    while (i < len) {
        size_t element_len = data[i];
        if (element_len == 0) return false;
        if (element_len >= p && p <= len - i - 1 && memcmp(data + i + 1, prefix, p) == 0) return true;
        i += 1 + element_len;
    }
    return false;
}
}  // namespace

bool bleio_scanentry_data_matches(
    const uint8_t *data, size_t len, const uint8_t *prefixes, size_t prefix_len, bool any) {
    if (prefix_len == 0) return true;
    if (len == 0) return false;
    size_t i = 0;
    while (i < prefix_len) {
        size_t p = prefixes[i++];
        bool complete = p <= prefix_len - i;
        bool found = complete && prefix_in(data, len, prefixes + i, p);
        if (any && found) return true;
        if (!any && !found) return false;
        i += p;
    }
    return !any;
}
