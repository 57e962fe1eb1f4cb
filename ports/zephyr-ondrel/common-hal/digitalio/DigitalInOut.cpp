// Digital input and output over the RTOS GPIO driver. Every configuration also clears the pin's
// active-low bit, so values are electrical levels.
#include "shared-bindings/digitalio/DigitalInOut.h"

#include "rtos/drivers/gpio.h"
#include "rtos/kernel.h"

namespace {
// Reconfigures one pin through the driver and keeps its settings in the object's record. The two
// switch functions store the direction, then leave the hardware work to the pull or drive-mode
// setter, which turns its enum into driver flags. Reading depends on that direction: an input is
// sampled at the pin, an output is answered from the record. Calls that configure, write or sample
// need an object that is not deinitialised, since they go through its pin pointer.
gpio_flags_t input_flags(digitalio_pull_t pull) {
    switch (pull) {
        case PULL_UP:
            return GPIO_INPUT | GPIO_PULL_UP;
        case PULL_DOWN:
            return GPIO_INPUT | GPIO_PULL_DOWN;
        default:
            return GPIO_INPUT;
    }
}

gpio_flags_t output_flags(digitalio_drive_mode_t drive_mode) {
    return drive_mode == DRIVE_MODE_OPEN_DRAIN ? GPIO_OUTPUT | GPIO_OPEN_DRAIN : GPIO_OUTPUT;
}
}  // namespace

digitalinout_result_t common_hal_digitalio_digitalinout_construct(
    digitalio_digitalinout_obj_t *self, const mcu_pin_obj_t *pin) {
    claim_pin(pin);
    self->pin = pin;
    self->value = false;
    self->drive_mode = DRIVE_MODE_PUSH_PULL;
    self->pull = PULL_NONE;
    // Checked before the first driver call on the port. Both failures here return
    // DIGITALINOUT_PIN_BUSY; just this one leaves a log line.
    if (!device_is_ready(pin->port)) {
        printk("Port device not ready\n");
        return DIGITALINOUT_PIN_BUSY;
    }
    if (gpio_pin_configure(pin->port, pin->number, GPIO_INPUT) != 0) return DIGITALINOUT_PIN_BUSY;
    self->direction = DIRECTION_INPUT;
    return DIGITALINOUT_OK;
}

bool common_hal_digitalio_digitalinout_deinited(digitalio_digitalinout_obj_t *self) { return self->pin == nullptr; }

void common_hal_digitalio_digitalinout_deinit(digitalio_digitalinout_obj_t *self) {
    // Makes a repeated call harmless: the null pin left by the first call ends it here.
    if (common_hal_digitalio_digitalinout_deinited(self)) return;
    // Needs the pin pointer, so it runs before the pointer is cleared. It is empty on this port,
    // so the pin keeps its last electrical configuration.
    reset_pin(self->pin);
    self->pin = nullptr;
}

void common_hal_digitalio_digitalinout_never_reset(digitalio_digitalinout_obj_t *self) {
    common_hal_never_reset_pin(self->pin);
}

digitalinout_result_t common_hal_digitalio_digitalinout_switch_to_input(
    digitalio_digitalinout_obj_t *self, digitalio_pull_t pull) {
    self->direction = DIRECTION_INPUT;
    common_hal_digitalio_digitalinout_set_pull(self, pull);
    return DIGITALINOUT_OK;
}

digitalinout_result_t common_hal_digitalio_digitalinout_switch_to_output(
    digitalio_digitalinout_obj_t *self, bool value, digitalio_drive_mode_t drive_mode) {
    self->direction = DIRECTION_OUTPUT;
    // Comes before the value is set because this call makes the pin an output.
    common_hal_digitalio_digitalinout_set_drive_mode(self, drive_mode);
    common_hal_digitalio_digitalinout_set_value(self, value);
    return DIGITALINOUT_OK;
}

digitalio_direction_t common_hal_digitalio_digitalinout_get_direction(digitalio_digitalinout_obj_t *self) {
    return self->direction;
}

void common_hal_digitalio_digitalinout_set_value(digitalio_digitalinout_obj_t *self, bool value) {
    int rc = gpio_pin_set(self->pin->port, self->pin->number, value);
    if (rc != 0) printk("Failed to set value %d\n", rc);
    // Recorded even when the driver reports an error, so a later read of an output returns the
    // requested value.
    self->value = value;
}

bool common_hal_digitalio_digitalinout_get_value(digitalio_digitalinout_obj_t *self) {
    // The stored value, not the level on the wire: an open-drain output set to true reads true
    // even while another device pulls the line low.
    if (self->direction == DIRECTION_OUTPUT) return self->value;
    // The driver answers 1, 0 or a negative error; comparing with 1 makes an error read as false.
    return gpio_pin_get(self->pin->port, self->pin->number) == 1;
}

digitalinout_result_t common_hal_digitalio_digitalinout_set_drive_mode(
    digitalio_digitalinout_obj_t *self, digitalio_drive_mode_t drive_mode) {
    int rc = gpio_pin_configure(self->pin->port, self->pin->number, output_flags(drive_mode));
    if (rc != 0) {
        printk("Failed to set drive mode %d\n", rc);
        return DIGITALINOUT_PIN_BUSY;
    }
    // Reached only after the driver accepted the flags, so a failed call leaves the previous mode
    // on record.
    self->drive_mode = drive_mode;
    return DIGITALINOUT_OK;
}

digitalio_drive_mode_t common_hal_digitalio_digitalinout_get_drive_mode(digitalio_digitalinout_obj_t *self) {
    return self->drive_mode;
}

digitalinout_result_t common_hal_digitalio_digitalinout_set_pull(
    digitalio_digitalinout_obj_t *self, digitalio_pull_t pull) {
    // The flags include GPIO_INPUT, so this makes the pin an input as well as setting its pull;
    // the direction field is left to the caller.
    if (gpio_pin_configure(self->pin->port, self->pin->number, input_flags(pull)) != 0)
        return DIGITALINOUT_INVALID_PULL;
    self->pull = pull;
    return DIGITALINOUT_OK;
}

digitalio_pull_t common_hal_digitalio_digitalinout_get_pull(digitalio_digitalinout_obj_t *self) { return self->pull; }
