// Starting the workflows.
#include "supervisor/workflow.h"

#include "shared-bindings/_bleio/__init__.h"
#include "supervisor/serial.h"
#include "supervisor/usb.h"

void supervisor_start_bluetooth(void) {}
void supervisor_stop_bluetooth(void) {}
void supervisor_bluetooth_background(void) {}

// Channel choices must be made before this call, since usb_init fixes them; the Bluetooth start
// comes last, after the radio's reset.
void supervisor_workflow_start(void) {
    usb_init();
    serial_init();
    bleio_reset();
    supervisor_start_bluetooth();
}

void supervisor_workflow_reset(void) { supervisor_start_bluetooth(); }
