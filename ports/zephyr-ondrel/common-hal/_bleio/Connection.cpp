// The connection slot and _bleio.Connection over the RTOS's connections; the host's connection callbacks
// keep the slot up to date.
#include "shared-bindings/_bleio/Connection.h"

#include "common-hal/_bleio/internal.h"
#include "common-hal/microcontroller/interrupts.h"
#include "common-hal/zephyr_error.h"
#include "py/runtime.h"
#include "rtos/bluetooth/conn.h"
#include "rtos/bluetooth/gatt.h"
#include "rtos/errno.h"
#include "rtos/kernel.h"

// Tracks a single Bluetooth connection in a one-entry slot shared by the host's callbacks and the
// functions that serve Python. on_connected stores the connection with a reference;
// on_disconnected or bleio_connection_slot_clear empties the slot and releases that reference. The
// query and disconnect functions borrow a reference of their own through slot_conn before they
// call the host. Slot changes are made with interrupts disabled, and no connection reaches the
// slot until bleio_connection_callbacks_register has run.
bleio_connection_internal_t bleio_connections[1] = {{nullptr, hv_const_none}};

namespace {
bool callbacks_registered = false;

void on_connected(bt_conn *conn, uint8_t err) {
    if (err != 0) return;
    bt_conn_info info;
    bool as_peripheral = bt_conn_get_info(conn, &info) == 0 && info.role == BT_CONN_ROLE_PERIPHERAL;
    bleio_connection_internal_t *slot = &bleio_connections[0];
    common_hal_mcu_disable_interrupts();
    // True only for a second, different connection. The same one reported again is accepted but
    // gets no second reference, as the slot releases just one.
    bool other = slot->conn != nullptr && slot->conn != conn;
    if (slot->conn == nullptr) {
        slot->conn = bt_conn_ref(conn);
        common_hal_bleio_adapter_obj.connection_objs = nullptr;
    }
    // The host ends connectable advertising when a peer connects to it.
    if (!other && as_peripheral) ble_advertising = false;
    common_hal_mcu_enable_interrupts();
    // The surplus connection never entered the slot, so its own on_disconnected finds it untracked
    // and releases nothing.
    if (other) bt_conn_disconnect(conn, BT_HCI_ERR_CONN_LIMIT_EXCEEDED);
}

void on_disconnected(bt_conn *conn, uint8_t reason) {
    bleio_connection_internal_t *slot = &bleio_connections[0];
    common_hal_mcu_disable_interrupts();
    bool tracked = slot->conn == conn;
    if (tracked) {
        if (slot->connection_obj != hv_const_none) {
            bleio_connection_obj_t *obj = (bleio_connection_obj_t *)HV_OBJ_TO_PTR(slot->connection_obj);
            obj->disconnect_reason = reason;
            // The Python object can outlive the connection. Cutting its pointer keeps it from
            // reporting a later connection in the same slot as its own.
            obj->connection = nullptr;
        }
        slot->conn = nullptr;
        slot->connection_obj = hv_const_none;
        common_hal_bleio_adapter_obj.connection_objs = nullptr;
    }
    common_hal_mcu_enable_interrupts();
    if (!tracked) return;
    printk("disconnected %p\n", (void *)conn);
    // Gives back the reference on_connected took, after the last use of the pointer.
    bt_conn_unref(conn);
}

bt_conn_cb connection_callbacks = {on_connected, on_disconnected, nullptr};

// The slot's connection with a reference of the caller's, or null.
bt_conn *slot_conn(bleio_connection_internal_t *self) {
    common_hal_mcu_disable_interrupts();
    // Test and reference are one step: on_disconnected in between could release the last
    // reference.
    bt_conn *conn = self->conn != nullptr ? bt_conn_ref(self->conn) : nullptr;
    common_hal_mcu_enable_interrupts();
    return conn;
}
}  // namespace

void bleio_connection_callbacks_register(void) {
    if (callbacks_registered) return;
    bt_conn_cb_register(&connection_callbacks);
    callbacks_registered = true;
}

void bleio_connection_slot_clear(void) {
    bleio_connection_internal_t *slot = &bleio_connections[0];
    common_hal_mcu_disable_interrupts();
    // Taking the pointer out with interrupts off means that either this function or
    // on_disconnected releases the reference, not both.
    bt_conn *conn = slot->conn;
    slot->conn = nullptr;
    slot->connection_obj = hv_const_none;
    common_hal_bleio_adapter_obj.connection_objs = nullptr;
    common_hal_mcu_enable_interrupts();
    if (conn != nullptr) bt_conn_unref(conn);
}

hv_obj_t bleio_connection_new_from_internal(bleio_connection_internal_t *connection) {
    if (connection->connection_obj != hv_const_none) return connection->connection_obj;
    // Allocation may run the collector, so it happens before interrupts are disabled. The slot can
    // change meanwhile and is tested again below.
    bleio_connection_obj_t *obj = hv_obj_malloc(bleio_connection_obj_t, &bleio_connection_type);
    obj->connection = connection;
    common_hal_mcu_disable_interrupts();
    if (connection->conn == nullptr) {
        // Gone while the object was made: it reports not connected.
        obj->connection = nullptr;
    } else if (connection->connection_obj == hv_const_none) {
        connection->connection_obj = HV_OBJ_FROM_PTR(obj);
    }
    // If another object was stored meanwhile, that one is returned and the new one is dropped, so
    // a connection keeps a single object.
    hv_obj_t result = connection->connection_obj != hv_const_none ? connection->connection_obj : HV_OBJ_FROM_PTR(obj);
    common_hal_mcu_enable_interrupts();
    return result;
}

bool common_hal_bleio_connection_get_connected(bleio_connection_obj_t *self) {
    if (self->connection == nullptr) return false;
    bt_conn *conn = slot_conn(self->connection);
    if (conn == nullptr) return false;
    bt_conn_info info;
    bool connected = bt_conn_get_info(conn, &info) == 0 && info.state == BT_CONN_STATE_CONNECTED;
    bt_conn_unref(conn);
    return connected;
}

void common_hal_bleio_connection_disconnect(bleio_connection_internal_t *self) {
    bt_conn *conn = slot_conn(self);
    if (conn == nullptr) return;
    int err = bt_conn_disconnect(conn, BT_HCI_ERR_REMOTE_USER_TERM_CONN);
    bt_conn_unref(conn);
    // A connection that has already ended counts as disconnected, not as an error.
    if (err != -RTOS_ENOTCONN) raise_zephyr_error(err);
}

hv_int_t common_hal_bleio_connection_get_max_packet_length(bleio_connection_internal_t *self) {
    bt_conn *conn = slot_conn(self);
    uint16_t mtu = conn != nullptr ? bt_gatt_get_mtu(conn) : 0;
    bt_conn_unref(conn);
    // Three bytes of each packet go to the attribute protocol's header: an MTU of 247 gives 244.
    // With no connection mtu is 0 and the answer is 20, which matches the minimum MTU of 23.
    return mtu > 2 ? mtu - 3 : 20;
}

hv_float_t common_hal_bleio_connection_get_connection_interval(bleio_connection_internal_t *self) {
    bt_conn *conn = slot_conn(self);
    bt_conn_info info = {};
    if (conn != nullptr) bt_conn_get_info(conn, &info);
    bt_conn_unref(conn);
    // The interval is counted in units of 1.25 ms, so 24 gives 30 ms. An empty slot leaves the
    // zeroed info and gives 0.
    return (hv_float_t)info.le.interval * 1.25f;
}
