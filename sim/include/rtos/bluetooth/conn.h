// Bluetooth LE connections: creating one as the central, the host's callbacks, information, ending one.
//
// A connection record stays valid while a reference to it is held (bt_conn_ref / bt_conn_unref). The host
// holds one from creation until the disconnected callback has run.
#pragma once

#include <stdint.h>

#include "rtos/bluetooth/addr.h"

struct bt_conn;

// Reasons of a disconnection (HCI error codes).
enum {
    BT_HCI_ERR_SUCCESS = 0x00,
    BT_HCI_ERR_UNKNOWN_CONN_ID = 0x02,
    BT_HCI_ERR_CONN_TIMEOUT = 0x08,
    BT_HCI_ERR_CONN_LIMIT_EXCEEDED = 0x09,
    BT_HCI_ERR_REMOTE_USER_TERM_CONN = 0x13,
    BT_HCI_ERR_LOCALHOST_TERM_CONN = 0x16,
    BT_HCI_ERR_CONN_FAIL_TO_ESTAB = 0x3e,
};

struct bt_conn_le_create_param {
    uint32_t options;
    uint16_t interval;  // scan interval while initiating, 0.625 ms units
    uint16_t window;
    uint16_t interval_coded;
    uint16_t window_coded;
    uint16_t timeout;  // 10 ms units; 0: CONFIG_BT_CREATE_CONN_TIMEOUT seconds
};
#define CONFIG_BT_CREATE_CONN_TIMEOUT 3

struct bt_le_conn_param {
    uint16_t interval_min;  // 1.25 ms units, 6 ... 3200
    uint16_t interval_max;
    uint16_t latency;
    uint16_t timeout;  // supervision timeout, 10 ms units, 10 ... 3200
};

// Starts connecting to `peer` as the central; *conn gets a new reference. -EINVAL for bad parameters;
// -RTOS_EALREADY while another connection is being created; -ENOMEM when no connection record is free;
// -EAGAIN before bt_enable.
int bt_conn_le_create(const bt_addr_le_t *peer, const struct bt_conn_le_create_param *create_param,
    const struct bt_le_conn_param *conn_param, struct bt_conn **conn);

enum bt_conn_state {
    BT_CONN_STATE_DISCONNECTED,
    BT_CONN_STATE_CONNECTING,
    BT_CONN_STATE_CONNECTED,
    BT_CONN_STATE_DISCONNECTING,
};
enum { BT_CONN_TYPE_LE = 1 };
enum { BT_CONN_ROLE_CENTRAL = 0, BT_CONN_ROLE_PERIPHERAL = 1 };

struct bt_conn_le_info {
    const bt_addr_le_t *src;  // this board's identity
    const bt_addr_le_t *dst;  // the peer
    const bt_addr_le_t *local;
    const bt_addr_le_t *remote;
    uint16_t interval;  // 1.25 ms units
    uint16_t latency;
    uint16_t timeout;  // 10 ms units
};

struct bt_conn_info {
    uint8_t type;  // BT_CONN_TYPE_LE
    uint8_t role;  // BT_CONN_ROLE_*
    uint8_t id;
    struct bt_conn_le_info le;
    enum bt_conn_state state;
};

// 0; -EINVAL for a null connection.
int bt_conn_get_info(const struct bt_conn *conn, struct bt_conn_info *info);
const bt_addr_le_t *bt_conn_get_dst(const struct bt_conn *conn);
struct bt_conn *bt_conn_ref(struct bt_conn *conn);
void bt_conn_unref(struct bt_conn *conn);
// Ends the connection; the peer sees `reason`, this side's disconnected callback
// BT_HCI_ERR_LOCALHOST_TERM_CONN. A connection still being created is cancelled (its connected callback
// gets BT_HCI_ERR_UNKNOWN_CONN_ID). -RTOS_ENOTCONN when it is not connected or being created.
int bt_conn_disconnect(struct bt_conn *conn, uint8_t reason);

struct bt_conn_cb {
    // err 0: connected; otherwise the creation failed with that HCI error (the record is disconnected).
    void (*connected)(struct bt_conn *conn, uint8_t err);
    void (*disconnected)(struct bt_conn *conn, uint8_t reason);
    struct bt_conn_cb *next;  // the host's list
};
// 0; -EEXIST when registered already.
int bt_conn_cb_register(struct bt_conn_cb *cb);
