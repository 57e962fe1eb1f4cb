// Workflows: the ways a user reaches the board (here: USB; the Bluetooth workflow does nothing on this board).
#pragma once

// After the boot run: the USB device, the serial console, the Bluetooth stack reset, the Bluetooth workflow.
void supervisor_workflow_start(void);
// Before every run: the Bluetooth workflow start only.
void supervisor_workflow_reset(void);

// The supervisor's Bluetooth service (its workflow over the radio): this board has none, so starting,
// stopping and its background step do nothing. The radio's resets call them at their fixed points.
void supervisor_start_bluetooth(void);
void supervisor_stop_bluetooth(void);
void supervisor_bluetooth_background(void);
