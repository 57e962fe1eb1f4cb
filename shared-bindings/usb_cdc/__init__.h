// The usb_cdc module's port layer: which serial channels the USB device offers.
#pragma once

// Set the two channel switches; both always succeed on this board (answer true). The devices are set up
// once by usb_init; later changes only decide whether console output is written.
bool common_hal_usb_cdc_enable(bool console, bool data);
bool common_hal_usb_cdc_disable(void);
