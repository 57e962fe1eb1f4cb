// Reasons for entering safe mode. The numbering is fixed: it is what a saved word would carry.
#pragma once

#include <stdint.h>

typedef enum : uint8_t {
    SAFE_MODE_NONE = 0,
    SAFE_MODE_BROWNOUT,
    SAFE_MODE_FLASH_WRITE_FAIL,
    SAFE_MODE_GC_ALLOC_OUTSIDE_VM,
    SAFE_MODE_HARD_FAULT,
    SAFE_MODE_INTERRUPT_ERROR,
    SAFE_MODE_MANUAL,
    SAFE_MODE_NLR_JUMP_FAIL,
    SAFE_MODE_NO_ONDREL,
    SAFE_MODE_NO_HEAP,
    SAFE_MODE_PROGRAMMATIC,
    SAFE_MODE_SAFEMODE_PY_ERROR,
    SAFE_MODE_SDK_FATAL_ERROR,
    SAFE_MODE_STACK_OVERFLOW,
    SAFE_MODE_USB_BOOT_DEVICE_NOT_INTERFACE_ZERO,
    SAFE_MODE_USB_TOO_MANY_ENDPOINTS,
    SAFE_MODE_USB_TOO_MANY_INTERFACE_NAMES,
    SAFE_MODE_USER,
    SAFE_MODE_WATCHDOG,
} safe_mode_t;

// Why the processor last reset (also answered to Python by the microcontroller module).
typedef enum {
    RESET_REASON_POWER_ON = 0,
    RESET_REASON_BROWNOUT = 1,
    RESET_REASON_SOFTWARE = 2,
    RESET_REASON_DEEP_SLEEP_ALARM = 3,
    RESET_REASON_RESET_PIN = 4,
    RESET_REASON_WATCHDOG = 5,
    RESET_REASON_UNKNOWN = 6,
    RESET_REASON_RESCUE_DEBUG = 7,
} mcu_reset_reason_t;

safe_mode_t get_safe_mode(void);
void set_safe_mode(safe_mode_t reason);
// Enters safe mode for `reason` (restarts the board, or halts on a second fault while in safe mode).
[[noreturn]] void reset_into_safe_mode(safe_mode_t reason);
// Stores the guard and `reason` in the port's saved word for the next start.
void safe_mode_on_next_reset(safe_mode_t reason);
// Whether a saved word carries the guard (bits 8-23 ignored).
bool safe_mode_word_is_guarded(uint32_t word);

// The start-up window, once per start while no reason is set: answers a reason carried across the last
// reset, SAFE_MODE_USER when the boot button is pressed during the one-second window (the status light
// blinks yellow meanwhile), else SAFE_MODE_NONE. Sets the current reason to the reason carried over, or to
// none.
safe_mode_t wait_for_safe_mode_reset(void);
// Prints on the console why the board is in safe mode and how to leave it; nothing for SAFE_MODE_NONE.
void print_safe_mode_message(safe_mode_t reason);

// What the start-up window asks the board: the port's answers (port_boot_button_pressed,
// common_hal_mcu_processor_get_reset_reason), unless a unit test puts its own here to take the window
// through button presses and reset reasons this board never gives.
typedef struct safe_mode_board_t {
    bool (*boot_button_pressed)(void);
    mcu_reset_reason_t (*reset_reason)(void);
} safe_mode_board_t;
extern const safe_mode_board_t *safe_mode_board;
