// The attribute protocol's view of a connection.
#pragma once

#include <stdint.h>

struct bt_conn;

// The connection's ATT MTU: 23 until an MTU exchange raises it (this host has no GATT server or client,
// so none does). 0 for a null connection.
uint16_t bt_gatt_get_mtu(struct bt_conn *conn);
