// _bleio.Connection: one connection to a peer, made by Adapter.connect or by a peer connecting to this
// board's advertisement.
#pragma once

#include "common-hal/_bleio/Connection.h"

extern const hv_obj_type_t bleio_connection_type;

// The slot's Connection object, made on first use.
hv_obj_t bleio_connection_new_from_internal(bleio_connection_internal_t *connection);
bool common_hal_bleio_connection_get_connected(bleio_connection_obj_t *self);
void common_hal_bleio_connection_disconnect(bleio_connection_internal_t *self);
hv_int_t common_hal_bleio_connection_get_max_packet_length(bleio_connection_internal_t *self);
// Milliseconds.
hv_float_t common_hal_bleio_connection_get_connection_interval(bleio_connection_internal_t *self);
