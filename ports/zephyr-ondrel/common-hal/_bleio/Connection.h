// The port's connection slot and the record of _bleio.Connection. The slot holds the RTOS's connection
// (with a reference) as an opaque pointer; only the port's sources look inside it.
#pragma once

#include <stdint.h>

#include "py/obj.h"

struct bt_conn;

typedef struct {
    struct bt_conn *conn;     // null when the slot is empty
    hv_obj_t connection_obj;  // its Python Connection, or None
} bleio_connection_internal_t;

typedef struct {
    hv_obj_base_t base;
    bleio_connection_internal_t *connection;  // null once the connection is gone
    uint8_t disconnect_reason;
} bleio_connection_obj_t;

// The one connection slot. Written by the host's callbacks one word at a time.
extern bleio_connection_internal_t bleio_connections[1];
