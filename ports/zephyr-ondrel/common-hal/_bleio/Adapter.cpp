// The adapter over the RTOS's Bluetooth host: enabling, the name, advertising, scanning and connecting,
// with the port's limits (legacy advertising only, no advertising timeout, no anonymous advertising).
//
// The host's callbacks run on its own thread. They touch the scan's ring only with interrupts disabled and
// otherwise single words: the connection slot, `ble_advertising`, the cached tuple pointer.
#include "shared-bindings/_bleio/Adapter.h"

#include <math.h>
#include <string.h>

#include "common-hal/_bleio/Connection.h"
#include "common-hal/_bleio/internal.h"
#include "common-hal/microcontroller/interrupts.h"
#include "common-hal/zephyr_error.h"
#include "py/argcheck.h"
#include "py/hal.h"
#include "py/objstr.h"
#include "py/objtuple.h"
#include "py/runtime.h"
#include "rtos/bluetooth/bluetooth.h"
#include "rtos/bluetooth/conn.h"
#include "rtos/bluetooth/hci.h"
#include "rtos/errno.h"
#include "rtos/kernel.h"
#include "shared-bindings/_bleio/Connection.h"
#include "shared-bindings/_bleio/ScanResults.h"
#include "shared-bindings/_bleio/__init__.h"
#include "shared-module/_bleio/advertising_data.h"
#include "supervisor/background_callback.h"
#include "supervisor/port.h"
#include "supervisor/shared/tick.h"

// Drives the Bluetooth host for the one static adapter record, which starts with no scan, no
// cached connections and no advertising by the user. Requests come in on the interpreter's side,
// are translated into the host's parameter structures, and raise an exception when the host
// answers with an error. Scan reports travel the other way: the host's callback appends them to
// the results object published in active_scan_results. Connecting polls the host until the link is
// up, then hands the connection to slot 0, which the connection queries read.
bleio_adapter_obj_t common_hal_bleio_adapter_obj = {{&bleio_adapter_type}, nullptr, hv_const_none, nullptr, false};

bool ble_adapter_enabled = false;
// Written by the interpreter's side and by the host's thread, hence volatile. It tells whether the
// radio is advertising, which can end without a call to stop.
volatile bool ble_advertising = false;
// The callbacks' view of the scan in progress. The pointer itself is volatile, not the object;
// null tells the callbacks to drop what they receive.
bleio_scanresults_obj_t *volatile active_scan_results = nullptr;

namespace {
constexpr size_t max_legacy_data = 31;
// How long connect sleeps at most between two looks at the connection, in ticks of 1/1024 s.
constexpr uint32_t poll_ticks = 10;

// Advertising data and scan response have separate arrays because both are parsed before the host
// is given either. They are static since the elements hold pointers, and each start overwrites
// them.
bt_data adv_elements[BLEIO_MAX_AD_ELEMENTS];
uint8_t adv_storage[BLEIO_MAX_AD_DATA];
bt_data sd_elements[BLEIO_MAX_AD_ELEMENTS];
uint8_t sd_storage[BLEIO_MAX_AD_DATA];
bool scan_callbacks_registered = false;

// Parses advertising data into `elements`; raises ValueError for data that is not a valid element list.
size_t parse_into(const hv_buffer_info_t *data, bt_data *elements, uint8_t *storage) {
    bleio_ad_element_t parsed[BLEIO_MAX_AD_ELEMENTS];
    int count = bleio_parse_advertising_data((const uint8_t *)data->buf, data->len, parsed, storage);
    if (count < 0) hv_raise_ValueError(HV_ERROR_TEXT("Invalid advertising data"));
    // Type, length and pointer are carried over, not the bytes, so whatever the parser pointed at
    // must outlast the use of `elements`.
    for (int i = 0; i < count; i++) elements[i] = {parsed[i].type, parsed[i].data_len, parsed[i].data};
    return (size_t)count;
}

// The address kind of an advertiser: public, or for a random address its two top bits.
uint8_t address_kind(const bt_addr_le_t *addr) {
    if (addr->type == BT_ADDR_LE_PUBLIC) return (uint8_t)bleio_address_kind::public_;
    // The address is stored low byte first, so val[5] holds the top bits. For example 0x4A >> 6 is
    // 1, resolvable; 0x3F gives 0, non-resolvable; 0xC5 gives 3, static.
    switch (addr->a.val[5] >> 6) {
        case 1:
            return (uint8_t)bleio_address_kind::random_private_resolvable;
        case 0:
            return (uint8_t)bleio_address_kind::random_private_non_resolvable;
        default:
            return (uint8_t)bleio_address_kind::random_static;
    }
}

void scan_recv(const bt_le_scan_recv_info *info, net_buf_simple *buf) {
    // A report without data is dropped before interrupts are disabled, so such an advertiser
    // leaves no entry in the results.
    if (buf->len == 0) return;
    // With interrupts disabled the results cannot be forgotten (and their heap freed) meanwhile.
    common_hal_mcu_disable_interrupts();
    bleio_scanresults_obj_t *results = active_scan_results;
    if (results != nullptr) {
        shared_module_bleio_scanresults_append(results, supervisor_ticks_ms64(),
            (info->adv_props & BT_GAP_ADV_PROP_CONNECTABLE) != 0,
            (info->adv_props & BT_GAP_ADV_PROP_SCAN_RESPONSE) != 0, info->rssi, info->addr->a.val,
            address_kind(info->addr), buf->data, buf->len);
    }
    common_hal_mcu_enable_interrupts();
}

void scan_timeout() {
    common_hal_mcu_disable_interrupts();
    // The results are marked done but stay published; the next start_scan or stop_scan forgets
    // them.
    if (active_scan_results != nullptr) shared_module_bleio_scanresults_set_done(active_scan_results, true);
    common_hal_mcu_enable_interrupts();
}

bt_le_scan_cb scan_callbacks = {scan_recv, scan_timeout, nullptr};

// Sends the vendor command that sets the transmit power, for advertising handle 0. The level goes
// out as one signed byte, so -4 is sent as 0xFC.
void set_tx_power(hv_int_t tx_power) {
    net_buf *buf = bt_hci_cmd_alloc(K_FOREVER);
    if (buf == nullptr) hv_raise_type(&hv_type_MemoryError);
    net_buf_add_u8(buf, BT_HCI_VS_LL_HANDLE_TYPE_ADV);
    net_buf_add_le16(buf, 0);
    net_buf_add_u8(buf, (uint8_t)(int8_t)tx_power);
    raise_zephyr_error(bt_hci_cmd_send_sync(BT_HCI_OP_VS_WRITE_TX_POWER_LEVEL, buf, nullptr));
}

// Makes sure that the host has an address to advertise with. An existing first identity is kept;
// one is created when the list is empty or its first entry is the all-zero address.
void ensure_identity() {
    bt_addr_le_t addrs[CONFIG_BT_ID_MAX];
    size_t count = CONFIG_BT_ID_MAX;
    bt_id_get(addrs, &count);
    if (count > 0 && bt_addr_le_cmp(&addrs[0], BT_ADDR_LE_ANY) != 0) return;
    int id = bt_id_create(nullptr, nullptr);
    if (id < 0) {
        printk("Failed to create identity address: %d\n", id);
        raise_zephyr_error(id);
    }
}
}  // namespace

uint16_t bleio_timeout_units(hv_float_t timeout) {
    timeout = hv_arg_validate_float_range(timeout, 0, 65535, HV_QSTR_timeout);
    // The range check lets a NaN through, which has no count of 10 ms units.
    if (timeout != timeout) hv_raise_ValueError_varg(HV_ERROR_TEXT("%q must be %d-%d"), HV_QSTR_timeout, 0, 65535);
    if (timeout == 0) return 0;
    // Rounds to units of 10 ms, but a timeout above zero never becomes 0, which is kept for a
    // timeout of exactly zero: 0.004 s rounds to 0 and becomes 1. At the other end 700 s would be
    // 70000 units and is held at 65535, about 655 s.
    float units = roundf(timeout * 100);
    return (uint16_t)(units < 1 ? 1 : units > 65535 ? 65535 : units);
}

void bleio_forget_scan(bleio_adapter_obj_t *self) {
    // Clears the callbacks' pointer first, with interrupts disabled, so that no append is under
    // way when the adapter drops its own reference.
    common_hal_mcu_disable_interrupts();
    active_scan_results = nullptr;
    common_hal_mcu_enable_interrupts();
    self->scan_results = nullptr;
}

// ---- Enabling and the name ----

bool common_hal_bleio_adapter_get_enabled(bleio_adapter_obj_t *) { return ble_adapter_enabled; }

void common_hal_bleio_adapter_set_enabled(bleio_adapter_obj_t *self, bool enabled) {
    if (enabled == ble_adapter_enabled) return;
    if (enabled) {
        bleio_connection_slot_clear();
        // Disabling leaves the host running, so a later enable finds it ready and skips bt_enable.
        // The flag is set after this line, so a failed start leaves the adapter disabled.
        if (!bt_is_ready()) raise_zephyr_error(bt_enable(nullptr));
        ble_adapter_enabled = true;
        return;
    }
    common_hal_bleio_adapter_stop_scan(self);
    common_hal_bleio_adapter_stop_advertising(self);
    ble_adapter_enabled = false;
}

hv_obj_t common_hal_bleio_adapter_get_name(bleio_adapter_obj_t *) {
    const char *name = bt_get_name();
    return hv_obj_new_str(name, strlen(name));
}

void common_hal_bleio_adapter_set_name(bleio_adapter_obj_t *, const char *name, size_t len) {
    // Cut to the host's limit, without splitting a character (the name is read back as a str).
    if (len > CONFIG_BT_DEVICE_NAME_MAX) {
        // name[len] is the first byte cut off. If it is a UTF-8 continuation byte, the cut moves
        // back to the start of that character: with a limit of 28 and a two-byte character at 27
        // and 28, 27 bytes remain.
        len = CONFIG_BT_DEVICE_NAME_MAX;
        while (len > 0 && ((uint8_t)name[len] & 0xc0) == 0x80) len--;
    }
    char cut[CONFIG_BT_DEVICE_NAME_MAX + 1];
    memcpy(cut, name, len);
    cut[len] = '\0';
    raise_zephyr_error(bt_set_name(cut));
}

// ---- Advertising ----

void common_hal_bleio_adapter_start_advertising(bleio_adapter_obj_t *self, bool connectable, bool anonymous,
    uint32_t timeout, hv_float_t, const hv_buffer_info_t *data, const hv_buffer_info_t *scan_response,
    hv_int_t tx_power, const bleio_address_obj_t *directed_to) {
    // Unsupported requests are refused before any state changes. 31 bytes is the most a legacy
    // advertisement or scan response holds.
    if (data->len > max_legacy_data || (scan_response != nullptr && scan_response->len > max_legacy_data)
        || timeout != 0 || anonymous) {
        hv_raise_type(&hv_type_NotImplementedError);
    }
    if (ble_advertising) raise_zephyr_error(-RTOS_EALREADY);
    ensure_identity();
    size_t ad_count = parse_into(data, adv_elements, adv_storage);
    size_t sd_count = scan_response != nullptr ? parse_into(scan_response, sd_elements, sd_storage) : 0;

    // Intervals in 0.625 ms units; the interval argument is not used.
    bt_le_adv_param param = {};
    if (connectable) {
        // One-time advertising is not resumed by the host after a connection. The interval is 30
        // to 60 ms here (48 * 0.625 = 30) and 100 to 150 ms when not connectable.
        param.options = BT_LE_ADV_OPT_CONNECTABLE | BT_LE_ADV_OPT_ONE_TIME;
        param.interval_min = 48;
        param.interval_max = 96;
    } else {
        param.options = scan_response != nullptr ? BT_LE_ADV_OPT_SCANNABLE : BT_LE_ADV_OPT_NONE;
        param.interval_min = 160;
        param.interval_max = 240;
    }
    // param.peer points at this local, so it is declared outside the block to live until
    // bt_le_adv_start has run.
    bt_addr_le_t peer;
    if (directed_to != nullptr) {
        peer.type = directed_to->type == (uint8_t)bleio_address_kind::public_ ? BT_ADDR_LE_PUBLIC : BT_ADDR_LE_RANDOM;
        memcpy(peer.a.val, directed_to->bytes, 6);
        param.peer = &peer;
    }
    set_tx_power(tx_power);
    raise_zephyr_error(
        bt_le_adv_start(&param, adv_elements, ad_count, scan_response != nullptr ? sd_elements : nullptr, sd_count));
    // Both flags are set after the host has accepted the request; an error raised above leaves
    // them unchanged.
    ble_advertising = true;
    self->user_advertising = true;
}

void common_hal_bleio_adapter_stop_advertising(bleio_adapter_obj_t *self) {
    // Cleared before the early return, because the radio may have stopped on its own while the
    // user's wish is still recorded.
    self->user_advertising = false;
    if (!ble_advertising) return;
    bt_le_adv_stop();
    ble_advertising = false;
}

bool common_hal_bleio_adapter_get_advertising(bleio_adapter_obj_t *) { return ble_advertising; }

// ---- Scanning ----

hv_obj_t common_hal_bleio_adapter_start_scan(bleio_adapter_obj_t *self, hv_obj_t prefixes_obj, const uint8_t *prefixes,
    size_t prefix_length, bool, hv_int_t buffer_size, hv_float_t timeout, hv_float_t interval, hv_float_t window,
    hv_int_t minimum_rssi, bool active) {
    if (self->scan_results != nullptr) {
        // A scan that ended by its timeout needs no stop from the host, so its results are just
        // forgotten.
        if (!shared_module_bleio_scanresults_get_done(self->scan_results)) {
            common_hal_bleio_adapter_stop_scan(self);
        } else {
            bleio_forget_scan(self);
        }
    }
    uint16_t timeout_units = bleio_timeout_units(timeout);
    int8_t rssi = (int8_t)(minimum_rssi < -128 ? -128 : minimum_rssi > 127 ? 127 : minimum_rssi);
    bleio_scanresults_obj_t *results =
        shared_module_bleio_new_scanresults((size_t)buffer_size, prefixes_obj, prefixes, prefix_length, rssi);
    results->active = active;
    self->scan_results = results;
    // The results are published before the scan starts, so the first report already finds them.
    common_hal_mcu_disable_interrupts();
    active_scan_results = results;
    common_hal_mcu_enable_interrupts();
    // The callback record is static and stays registered across scans, so it is registered once.
    if (!scan_callbacks_registered) {
        bt_le_scan_cb_register(&scan_callbacks);
        scan_callbacks_registered = true;
    }
    bt_le_scan_param param = {};
    param.type = active ? BT_LE_SCAN_TYPE_ACTIVE : BT_LE_SCAN_TYPE_PASSIVE;
    param.options = BT_LE_SCAN_OPT_FILTER_DUPLICATE;
    // Seconds become units of 0.625 ms: 0.1 s gives 160.
    param.interval = (uint16_t)lroundf(interval / 0.000625f);
    param.window = (uint16_t)lroundf(window / 0.000625f);
    param.timeout = timeout_units;
    int err = bt_le_scan_start(&param, nullptr);
    if (err != 0) {
        bleio_forget_scan(self);
        raise_zephyr_error(err);
    }
    return HV_OBJ_FROM_PTR(results);
}

void common_hal_bleio_adapter_stop_scan(bleio_adapter_obj_t *self) {
    bleio_scanresults_obj_t *results = self->scan_results;
    if (results == nullptr) return;
    bt_le_scan_stop();
    // Forgetting comes before marking done, so no report is appended to finished results. The
    // local keeps the object at hand after the field is cleared.
    bleio_forget_scan(self);
    shared_module_bleio_scanresults_set_done(results, true);
}

// ---- Connections ----

hv_obj_t common_hal_bleio_adapter_connect(bleio_adapter_obj_t *self, bleio_address_obj_t *address, hv_float_t timeout) {
    common_hal_bleio_adapter_stop_scan(self);
    uint16_t timeout_units = bleio_timeout_units(timeout);
    bt_addr_le_t peer;
    peer.type = address->type == (uint8_t)bleio_address_kind::public_ ? BT_ADDR_LE_PUBLIC : BT_ADDR_LE_RANDOM;
    memcpy(peer.a.val, address->bytes, 6);
    bt_conn_le_create_param create = {};
    // Interval and window are equal (96 * 0.625 = 60 ms), so the radio listens without a pause
    // while it looks for the peer.
    create.interval = 0x60;
    create.window = 0x60;
    create.timeout = timeout_units;
    // Connection interval 30 to 50 ms in units of 1.25 ms, no latency, and a supervision timeout
    // of 400 * 10 ms = 4 s.
    bt_le_conn_param conn_param = {24, 40, 0, 400};
    bt_conn *conn = nullptr;
    raise_zephyr_error(bt_conn_le_create(&peer, &create, &conn_param, &conn));

    // Polls the state, running background work between looks. Every way out that raises gives back
    // the reference from bt_conn_le_create first.
    for (;;) {
        bt_conn_info info;
        int err = bt_conn_get_info(conn, &info);
        if (err == 0 && info.state == BT_CONN_STATE_CONNECTED) break;
        if (err == 0 && info.state == BT_CONN_STATE_DISCONNECTED) {
            bt_conn_unref(conn);
            hv_raise_bleio_BluetoothError(HV_ERROR_TEXT("Failed to connect: timeout"));
        }
        // Not connected is the expected answer while the attempt is under way, so the loop goes
        // on.
        if (err != 0 && err != -RTOS_ENOTCONN) {
            bt_conn_unref(conn);
            raise_zephyr_error(err);
        }
        // A keyboard interrupt (or another pending exception) cancels the attempt and is raised here.
        if (hv_hal_is_interrupted()) {
            bt_conn_disconnect(conn, BT_HCI_ERR_REMOTE_USER_TERM_CONN);
            bt_conn_unref(conn);
            hv_handle_pending(true);
        }
        background_callback_run_all();
        port_interrupt_after_ticks(poll_ticks);
        port_idle_until_interrupt();
    }

    bleio_connection_internal_t *slot = &bleio_connections[0];
    common_hal_mcu_disable_interrupts();
    // The host's thread may have filled the slot already; finding the same connection there counts
    // as success. An empty slot takes a reference of its own, so the unref below drops just the
    // local one.
    bool taken = slot->conn == nullptr || slot->conn == conn;
    if (slot->conn == nullptr) slot->conn = bt_conn_ref(conn);
    common_hal_mcu_enable_interrupts();
    bt_conn_unref(conn);
    if (!taken) hv_raise_bleio_BluetoothError(HV_ERROR_TEXT("Failed to connect: internal error"));
    // Drops the cached tuple, which would not contain the new connection; get_connections builds
    // it again.
    self->connection_objs = nullptr;
    return bleio_connection_new_from_internal(slot);
}

bool common_hal_bleio_adapter_get_connected(bleio_adapter_obj_t *) {
    return ble_adapter_enabled && bleio_connections[0].conn != nullptr;
}

hv_obj_t common_hal_bleio_adapter_get_connections(bleio_adapter_obj_t *self) {
    if (!ble_adapter_enabled) return hv_const_empty_tuple;
    if (self->connection_objs != nullptr) return HV_OBJ_FROM_PTR(self->connection_objs);
    hv_obj_t items[1];
    size_t n = 0;
    // There is one connection slot, so the tuple has no items or one. It is cached either way, and
    // later calls return the same tuple until the cache is cleared.
    if (bleio_connections[0].conn != nullptr) items[n++] = bleio_connection_new_from_internal(&bleio_connections[0]);
    hv_obj_t tuple = hv_obj_new_tuple(n, items);
    self->connection_objs = (hv_obj_tuple_t *)HV_OBJ_TO_PTR(tuple);
    return tuple;
}
