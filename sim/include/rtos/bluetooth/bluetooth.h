// The Bluetooth host: enabling it, the device name, identities, advertising and scanning.
//
// The controller beneath is the simulated board's radio on the shared medium (`ondrel ... --radio DIR`).
// Callbacks run on the host's own thread, never in interrupt context. Every call answers 0 or a negative
// errno, as listed with it.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "rtos/bluetooth/addr.h"

// The longest device name bt_set_name takes, and the name the host starts with.
#define CONFIG_BT_DEVICE_NAME_MAX 28
#define CONFIG_BT_DEVICE_NAME "Ondrel"
// The most identities the host keeps.
#define CONFIG_BT_ID_MAX 1

// One advertising element: its type and `data_len` bytes of data.
struct bt_data {
    uint8_t type;
    uint8_t data_len;
    const uint8_t *data;
};

// A view of bytes that a callback may read during the call.
struct net_buf_simple {
    uint8_t *data;
    uint16_t len;
    uint16_t size;
};

typedef void (*bt_ready_cb_t)(int err);
// Starts the host and its controller (joins the radio medium). With a null callback it returns once the
// host is ready; otherwise the callback gets the result. -RTOS_EALREADY when started before; -EIO when the
// medium cannot be joined; -RTOS_EADDRINUSE when another board on the medium has this board's address.
int bt_enable(bt_ready_cb_t cb);
bool bt_is_ready(void);

// The device name, NUL-terminated; stays valid until the next bt_set_name.
const char *bt_get_name(void);
// 0; -ENOMEM when the name is longer than CONFIG_BT_DEVICE_NAME_MAX bytes.
int bt_set_name(const char *name);

// Copies up to *count identity addresses into `addrs` and sets *count to the number there are.
void bt_id_get(bt_addr_le_t *addrs, size_t *count);
// Creates an identity: the board's own static random address when `addr` is null or "any" (and then
// stores it in *addr when addr is not null), or the given static random address. Answers the identity's
// number; -ENOMEM when CONFIG_BT_ID_MAX identities exist; -EINVAL for an address that is not static
// random; -RTOS_EALREADY for an existing one. `irk` must be null (no privacy).
int bt_id_create(bt_addr_le_t *addr, uint8_t *irk);

// ---- Advertising (legacy PDUs: at most 31 bytes of data and of scan response) ----
enum {
    BT_LE_ADV_OPT_NONE = 0,
    BT_LE_ADV_OPT_CONNECTABLE = 1u << 0,
    BT_LE_ADV_OPT_ONE_TIME = 1u << 1,  // do not restart advertising after a connection
    BT_LE_ADV_OPT_SCANNABLE = 1u << 9,
};

struct bt_le_adv_param {
    uint8_t id;                  // identity to advertise with
    uint8_t sid;                 // unused: extended advertising only
    uint8_t secondary_max_skip;  // unused: extended advertising only
    uint32_t options;            // BT_LE_ADV_OPT_*
    uint32_t interval_min;       // 0.625 ms units, 0x20 ... 0x4000
    uint32_t interval_max;
    const bt_addr_le_t *peer;  // directed advertising to this peer (connectable only), or null
};

// Starts advertising the `ad` elements (and `sd` as the scan response of a scannable or connectable
// advertisement). -RTOS_EALREADY while advertising; -EINVAL for bad parameters (intervals out of range, a peer
// without CONNECTABLE, scan response data on a non-scannable advertisement); -EAGAIN before bt_enable;
// -ENOMEM when the elements take more than 31 bytes.
int bt_le_adv_start(const struct bt_le_adv_param *param, const struct bt_data *ad, size_t ad_len,
    const struct bt_data *sd, size_t sd_len);
// 0 also when not advertising.
int bt_le_adv_stop(void);

// ---- Scanning ----
enum { BT_LE_SCAN_TYPE_PASSIVE = 0, BT_LE_SCAN_TYPE_ACTIVE = 1 };
enum { BT_LE_SCAN_OPT_NONE = 0, BT_LE_SCAN_OPT_FILTER_DUPLICATE = 1u << 0 };

struct bt_le_scan_param {
    uint8_t type;       // BT_LE_SCAN_TYPE_*
    uint32_t options;   // BT_LE_SCAN_OPT_*
    uint16_t interval;  // 0.625 ms units, 0x4 ... 0xFFFF
    uint16_t window;    // 0.625 ms units, 0x4 ... interval
    uint16_t timeout;   // 10 ms units; 0: scan until stopped
    uint16_t interval_coded;
    uint16_t window_coded;
};

// Advertising PDU types as reported (adv_type).
enum {
    BT_GAP_ADV_TYPE_ADV_IND = 0x00,
    BT_GAP_ADV_TYPE_ADV_DIRECT_IND = 0x01,
    BT_GAP_ADV_TYPE_ADV_SCAN_IND = 0x02,
    BT_GAP_ADV_TYPE_ADV_NONCONN_IND = 0x03,
    BT_GAP_ADV_TYPE_SCAN_RSP = 0x04,
};
// Advertising properties (adv_props).
enum {
    BT_GAP_ADV_PROP_CONNECTABLE = 1u << 0,
    BT_GAP_ADV_PROP_SCANNABLE = 1u << 1,
    BT_GAP_ADV_PROP_DIRECTED = 1u << 2,
    BT_GAP_ADV_PROP_SCAN_RESPONSE = 1u << 3,
};

struct bt_le_scan_recv_info {
    const bt_addr_le_t *addr;  // the advertiser
    uint8_t sid;
    int8_t rssi;      // dBm
    int8_t tx_power;  // 127: not reported
    uint8_t adv_type;
    uint16_t adv_props;
    uint16_t interval;
    uint8_t primary_phy;
    uint8_t secondary_phy;
};

// Scan callbacks: every report (recv) and the end of a scan by its timeout (timeout).
struct bt_le_scan_cb {
    void (*recv)(const struct bt_le_scan_recv_info *info, struct net_buf_simple *buf);
    void (*timeout)(void);
    struct bt_le_scan_cb *next;  // the host's list
};
// 0; -EEXIST when registered already.
int bt_le_scan_cb_register(struct bt_le_scan_cb *cb);

typedef void bt_le_scan_cb_t(const bt_addr_le_t *addr, int8_t rssi, uint8_t adv_type, struct net_buf_simple *buf);
// Starts a scan; reports go to `cb` (may be null) and to the registered callbacks. -RTOS_EALREADY while scanning
// or initiating a connection; -EINVAL for bad parameters; -EAGAIN before bt_enable.
int bt_le_scan_start(const struct bt_le_scan_param *param, bt_le_scan_cb_t cb);
// 0; -RTOS_EALREADY when no scan runs.
int bt_le_scan_stop(void);
