// The record of _bleio.ScanResults: a scan's findings in a ring of records that the scan callbacks (outside
// the interpreter) append to and the iterator takes from, each side with interrupts disabled.
//
// A record in the ring: 1 byte flags (bit 0 connectable, bit 1 scan response), 8 bytes the time received
// (supervisor milliseconds), 1 byte RSSI, 6 bytes the advertiser's address, 1 byte its kind (0-3),
// 2 bytes the data length n, then the n bytes of data. Multi-byte numbers are least significant first.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "py/obj.h"

constexpr size_t BLEIO_SCAN_RECORD_HEADER = 19;

typedef struct {
    uint8_t *bytes;  // heap block of `size` bytes
    size_t size;
    size_t start;  // first byte of the oldest record
    size_t used;
} bleio_ringbuf_t;

typedef struct {
    hv_obj_base_t base;
    void *common_hal_data;
    bleio_ringbuf_t buf;
    hv_obj_t prefixes_obj;    // keeps the prefix buffer alive
    const uint8_t *prefixes;  // into prefixes_obj's buffer
    size_t prefix_length;
    int8_t minimum_rssi;
    bool active;
    volatile bool done;
} bleio_scanresults_obj_t;

// A new results object with a ring of `buffer_size` bytes (raises MemoryError when the heap is full).
bleio_scanresults_obj_t *shared_module_bleio_new_scanresults(
    size_t buffer_size, hv_obj_t prefixes_obj, const uint8_t *prefixes, size_t prefix_len, int8_t minimum_rssi);

// Called by the scan callbacks: appends one advertisement when its RSSI is at least the minimum, it matches
// the prefixes ("any" mode) and the ring has room for its record; otherwise drops it. Allocates nothing;
// disables interrupts around the ring.
void shared_module_bleio_scanresults_append(bleio_scanresults_obj_t *self, uint64_t ticks_ms, bool connectable,
    bool scan_response, int8_t rssi, const uint8_t peer_addr[6], uint8_t addr_type, const uint8_t *data, uint16_t len);

// Waits, running background work, for a record, the end of the scan or a pending exception; answers the
// next ScanEntry, or HV_OBJ_STOP_ITERATION when there is none (done, or interrupted).
hv_obj_t common_hal_bleio_scanresults_next(bleio_scanresults_obj_t *self);
void shared_module_bleio_scanresults_set_done(bleio_scanresults_obj_t *self, bool done);
bool shared_module_bleio_scanresults_get_done(bleio_scanresults_obj_t *self);
