// _bleio's start at import, the resets of the main cycle and the collector's roots.
#include "shared-bindings/_bleio/__init__.h"

#include "common-hal/_bleio/Connection.h"
#include "common-hal/_bleio/internal.h"
#include "common-hal/microcontroller/interrupts.h"
#include "py/gc.h"
#include "rtos/bluetooth/bluetooth.h"
#include "rtos/bluetooth/conn.h"
#include "shared-bindings/_bleio/Adapter.h"
#include "supervisor/workflow.h"

namespace {
// Drops every pointer into the collected heap that the radio's state keeps, with the callbacks held off:
// the heap of a run is gone after it, while connections and the radio outlive it.
void forget_heap_objects() {
    bleio_adapter_obj_t *adapter = &common_hal_bleio_adapter_obj;
    bleio_forget_scan(adapter);
    common_hal_mcu_disable_interrupts();
    if (bleio_connections[0].connection_obj != hv_const_none) {
        ((bleio_connection_obj_t *)HV_OBJ_TO_PTR(bleio_connections[0].connection_obj))->connection = nullptr;
    }
    bleio_connections[0].connection_obj = hv_const_none;
    adapter->connection_objs = nullptr;
    adapter->name = hv_const_none;
    common_hal_mcu_enable_interrupts();
}
}  // namespace

void common_hal_bleio_init(void) {
    bleio_connection_callbacks_register();
    common_hal_bleio_adapter_set_enabled(&common_hal_bleio_adapter_obj, true);
}

void bleio_user_reset(void) {
    bleio_adapter_obj_t *adapter = &common_hal_bleio_adapter_obj;
    if (ble_adapter_enabled) {
        common_hal_bleio_adapter_stop_scan(adapter);
        common_hal_bleio_adapter_stop_advertising(adapter);
    }
    forget_heap_objects();
    supervisor_bluetooth_background();
}

void bleio_reset(void) {
    if (!ble_adapter_enabled) return;
    supervisor_stop_bluetooth();
    bleio_adapter_obj_t *adapter = &common_hal_bleio_adapter_obj;
    common_hal_bleio_adapter_stop_scan(adapter);
    common_hal_bleio_adapter_stop_advertising(adapter);
    common_hal_mcu_disable_interrupts();
    bt_conn *conn = bleio_connections[0].conn;
    if (conn != nullptr) bt_conn_ref(conn);
    common_hal_mcu_enable_interrupts();
    if (conn != nullptr) {
        bt_conn_disconnect(conn, BT_HCI_ERR_REMOTE_USER_TERM_CONN);
        bt_conn_unref(conn);
    }
    // A Connection object still on a live heap (a reset without a run's end) hears its reason.
    if (bleio_connections[0].connection_obj != hv_const_none) {
        ((bleio_connection_obj_t *)HV_OBJ_TO_PTR(bleio_connections[0].connection_obj))->disconnect_reason =
            BT_HCI_ERR_REMOTE_USER_TERM_CONN;
    }
    forget_heap_objects();
    bleio_connection_slot_clear();
    ble_adapter_enabled = bt_is_ready();
    common_hal_bleio_adapter_set_enabled(adapter, false);
    supervisor_start_bluetooth();
}

void common_hal_bleio_gc_collect(void) {
    bleio_adapter_obj_t *adapter = &common_hal_bleio_adapter_obj;
    gc_collect_root((void **)&adapter->scan_results, 1);
    gc_collect_root((void **)&adapter->name, 1);
    gc_collect_root((void **)&adapter->connection_objs, 1);
    gc_collect_root((void **)&bleio_connections[0].connection_obj, 1);
}
