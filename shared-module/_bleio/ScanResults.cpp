// The scan's ring of found advertisements (see ScanResults.h).
#include "shared-module/_bleio/ScanResults.h"

#include <string.h>

#include "common-hal/microcontroller/interrupts.h"
#include "py/hal.h"
#include "py/misc.h"
#include "py/objstr.h"
#include "py/runtime.h"
#include "shared-bindings/_bleio/ScanEntry.h"
#include "shared-bindings/_bleio/ScanResults.h"
#include "shared-module/_bleio/advertising_data.h"
#include "supervisor/background_callback.h"
#include "supervisor/port.h"

namespace {
// How long the iterator sleeps at most between two looks at the ring, in ticks of 1/1024 s; a new record
// or the end of the scan wakes it sooner.
constexpr uint32_t poll_ticks = 10;

void ring_put(bleio_ringbuf_t *r, const uint8_t *data, size_t n) {
    size_t at = (r->start + r->used) % r->size;
    for (size_t i = 0; i < n; i++) {
        r->bytes[at] = data[i];
        at = at + 1 == r->size ? 0 : at + 1;
    }
    r->used += n;
}

void ring_get(bleio_ringbuf_t *r, uint8_t *out, size_t n) {
    for (size_t i = 0; i < n; i++) {
        out[i] = r->bytes[r->start];
        r->start = r->start + 1 == r->size ? 0 : r->start + 1;
    }
    r->used -= n;
}
}  // namespace

bleio_scanresults_obj_t *shared_module_bleio_new_scanresults(
    size_t buffer_size, hv_obj_t prefixes_obj, const uint8_t *prefixes, size_t prefix_len, int8_t minimum_rssi) {
    bleio_scanresults_obj_t *self = hv_obj_malloc(bleio_scanresults_obj_t, &bleio_scanresults_type);
    self->buf.bytes = (uint8_t *)m_malloc_without_collect(buffer_size);
    self->buf.size = buffer_size;
    self->prefixes_obj = prefixes_obj;
    self->prefixes = prefixes;
    self->prefix_length = prefix_len;
    self->minimum_rssi = minimum_rssi;
    return self;
}

void shared_module_bleio_scanresults_append(bleio_scanresults_obj_t *self, uint64_t ticks_ms, bool connectable,
    bool scan_response, int8_t rssi, const uint8_t peer_addr[6], uint8_t addr_type, const uint8_t *data, uint16_t len) {
    if (rssi < self->minimum_rssi
        || !bleio_scanentry_data_matches(data, len, self->prefixes, self->prefix_length, true)) {
        return;
    }
    uint8_t header[BLEIO_SCAN_RECORD_HEADER];
    header[0] = (uint8_t)((connectable ? 1 : 0) | (scan_response ? 2 : 0));
    for (int i = 0; i < 8; i++) header[1 + i] = (uint8_t)(ticks_ms >> (8 * i));
    header[9] = (uint8_t)rssi;
    memcpy(header + 10, peer_addr, 6);
    header[16] = addr_type;
    header[17] = (uint8_t)len;
    header[18] = (uint8_t)(len >> 8);
    common_hal_mcu_disable_interrupts();
    // A record goes in whole or not at all.
    if (self->buf.size - self->buf.used >= (size_t)len + BLEIO_SCAN_RECORD_HEADER) {
        ring_put(&self->buf, header, sizeof header);
        ring_put(&self->buf, data, len);
    }
    common_hal_mcu_enable_interrupts();
    port_wake_main_task();
}

hv_obj_t common_hal_bleio_scanresults_next(bleio_scanresults_obj_t *self) {
    while (self->buf.used == 0 && !self->done && !hv_hal_is_interrupted()) {
        background_callback_run_all();
        if (self->buf.used != 0 || self->done || hv_hal_is_interrupted()) break;
        port_interrupt_after_ticks(poll_ticks);
        port_idle_until_interrupt();
    }
    if (self->buf.used == 0 || hv_hal_is_interrupted()) return HV_OBJ_STOP_ITERATION;

    // The entry is made before the record is taken, so a full heap leaves the record in the ring.
    bleio_scanentry_obj_t *entry = hv_obj_malloc(bleio_scanentry_obj_t, &bleio_scanentry_type);
    uint8_t header[BLEIO_SCAN_RECORD_HEADER];
    common_hal_mcu_disable_interrupts();
    size_t first = self->buf.start;
    for (size_t i = 0; i < sizeof header; i++) header[i] = self->buf.bytes[(first + i) % self->buf.size];
    common_hal_mcu_enable_interrupts();
    size_t len = (size_t)(header[17] | header[18] << 8);
    uint8_t addr[6];
    memcpy(addr, header + 10, 6);
    entry->address = shared_module_bleio_new_address(addr, header[16]);
    vstr_t data;
    vstr_init_len(&data, len);

    common_hal_mcu_disable_interrupts();
    ring_get(&self->buf, header, sizeof header);
    ring_get(&self->buf, (uint8_t *)data.buf, len);
    common_hal_mcu_enable_interrupts();

    uint64_t ms = 0;
    for (int i = 7; i >= 0; i--) ms = ms << 8 | header[1 + i];
    entry->connectable = (header[0] & 1) != 0;
    entry->scan_response = (header[0] & 2) != 0;
    entry->time_received_ms = ms;
    entry->rssi = (int8_t)header[9];
    entry->data = hv_obj_new_bytes_from_vstr(&data);
    return HV_OBJ_FROM_PTR(entry);
}

void shared_module_bleio_scanresults_set_done(bleio_scanresults_obj_t *self, bool done) {
    self->done = done;
    port_wake_main_task();
}

bool shared_module_bleio_scanresults_get_done(bleio_scanresults_obj_t *self) { return self->done; }
