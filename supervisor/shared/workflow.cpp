// Starting the workflows.
#include "supervisor/workflow.h"

#include "supervisor/serial.h"
#include "supervisor/shared/hooks.h"
#include "supervisor/usb.h"

namespace {
// The Bluetooth workflow: none on this board.
void supervisor_start_bluetooth(void) {}
}  // namespace

void supervisor_workflow_start(void) {
    usb_init();
    serial_init();
    bleio_reset();
    supervisor_start_bluetooth();
}

void supervisor_workflow_reset(void) { supervisor_start_bluetooth(); }
