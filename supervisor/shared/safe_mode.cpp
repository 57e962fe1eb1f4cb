// The current safe-mode reason, the saved word that would carry a reason across a reset, the start-up
// window in which the user may ask for safe mode, the reset into safe mode and the explanation printed on
// the console. On this board the port keeps no saved word, so no reason survives a reset.
#include "supervisor/safe_mode.h"

#include "common-hal/microcontroller/Processor.h"
#include "py/hvprint.h"
#include "py/misc.h"
#include "supervisor/port.h"
#include "supervisor/serial.h"
#include "supervisor/shared/status_leds.h"
#include "supervisor/shared/tick.h"

// Where the crash message sends the user to report the problem; a build may set its own.
#ifndef ONDREL_ISSUE_URL
#define ONDREL_ISSUE_URL "https://github.com/quenmark/ondrel/issues"
#endif

namespace {
const safe_mode_board_t port_answers = {port_boot_button_pressed, common_hal_mcu_processor_get_reset_reason};

safe_mode_t _safe_mode = SAFE_MODE_NONE;
// Guard bytes in bits 0-7 and 24-31; the reason sits in bits 8-15, bits 16-23 are written as 0.
constexpr uint32_t SAFE_MODE_GUARD = 0xAD0000AF;

constexpr uint32_t window_ms = 1000;
constexpr uint32_t blink_period_ms = 250;  // yellow for the first half of each period
constexpr uint32_t yellow = 0x303000;
}  // namespace

const safe_mode_board_t *safe_mode_board = &port_answers;

safe_mode_t get_safe_mode(void) { return _safe_mode; }
void set_safe_mode(safe_mode_t reason) { _safe_mode = reason; }

void safe_mode_on_next_reset(safe_mode_t reason) { port_set_saved_word(SAFE_MODE_GUARD | ((uint32_t)reason << 8)); }

bool safe_mode_word_is_guarded(uint32_t word) { return (word & ~0x00FFFF00u) == SAFE_MODE_GUARD; }

safe_mode_t wait_for_safe_mode_reset(void) {
    uint32_t word = port_get_saved_word();
    safe_mode_t carried = (safe_mode_t)((word >> 8) & 0xFF);
    if (safe_mode_word_is_guarded(word) && carried != SAFE_MODE_NONE) {
        // Used once: the next start finds only the bare guard.
        port_set_saved_word(SAFE_MODE_GUARD);
        _safe_mode = carried;
        return carried;
    }
    _safe_mode = SAFE_MODE_NONE;
    switch (safe_mode_board->reset_reason()) {
        case RESET_REASON_POWER_ON:
        case RESET_REASON_SOFTWARE:
        case RESET_REASON_RESET_PIN:
        case RESET_REASON_UNKNOWN:
            break;
        default:
            // A brownout, watchdog, deep-sleep or debug reset is no request from the user: no window.
            return SAFE_MODE_NONE;
    }
    // A reset during the window finds this word at the next start and enters safe mode.
    safe_mode_on_next_reset(SAFE_MODE_USER);

    status_led_init();
    uint64_t start = supervisor_ticks_ms64();
    uint64_t elapsed = 0;
    bool pressed = false;
    for (;;) {
        bool lit = elapsed % blink_period_ms < blink_period_ms / 2;
        new_status_color(lit ? yellow : 0);
        if (safe_mode_board->boot_button_pressed()) {
            pressed = true;
            break;
        }
        if (elapsed >= window_ms) break;
        // Sleep to the next blink edge (or the window's end), so the window costs no processor time.
        uint32_t to_edge = (uint32_t)(blink_period_ms / 2 - elapsed % (blink_period_ms / 2));
        uint32_t to_end = (uint32_t)(window_ms - elapsed);
        port_interrupt_after_ticks(to_edge < to_end ? to_edge : to_end);
        port_idle_until_interrupt();
        elapsed = supervisor_ticks_ms64() - start;
    }
    new_status_color(0);
    status_led_deinit();
    if (pressed) return SAFE_MODE_USER;
    port_set_saved_word(word);
    return SAFE_MODE_NONE;
}

void reset_into_safe_mode(safe_mode_t reason) {
    bool in_safe_mode = _safe_mode != SAFE_MODE_NONE && _safe_mode != SAFE_MODE_BROWNOUT;
    bool new_fault = reason != SAFE_MODE_NONE && reason != SAFE_MODE_BROWNOUT;
    if (in_safe_mode && new_fault) {
        // A second fault while in safe mode halts, so a recurring fault cannot restart the board forever.
        port_log_printf("Already in safe mode\n");
        port_log_printf("Reason: %d\n", (int)reason);
        port_log_printf("Current safe mode: %d\n", (int)_safe_mode);
        port_idle_forever();
    }
    safe_mode_on_next_reset(reason);
    reset_cpu();
}

void print_safe_mode_message(safe_mode_t reason) {
    if (reason == SAFE_MODE_NONE) return;
    serial_write_compressed(HV_ERROR_TEXT("\r\nYou are in safe mode because:\r\n"));
    hv_rom_error_text_t plain = nullptr;
    switch (reason) {
        case SAFE_MODE_BROWNOUT:
            plain = HV_ERROR_TEXT("Power dipped. Make sure you are providing enough power.");
            break;
        case SAFE_MODE_NO_ONDREL:
            plain = HV_ERROR_TEXT("ONDREL drive could not be found or created.");
            break;
        case SAFE_MODE_PROGRAMMATIC:
            plain = HV_ERROR_TEXT("The `microcontroller` module was used to boot into safe mode.");
            break;
        case SAFE_MODE_STACK_OVERFLOW:
            plain = HV_ERROR_TEXT("Stack overflow. Increase stack size.");
            break;
        case SAFE_MODE_USB_BOOT_DEVICE_NOT_INTERFACE_ZERO:
            plain = HV_ERROR_TEXT("Boot device must be first (interface #0).");
            break;
        case SAFE_MODE_USB_TOO_MANY_ENDPOINTS:
            plain = HV_ERROR_TEXT("USB devices need more endpoints than are available.");
            break;
        case SAFE_MODE_USB_TOO_MANY_INTERFACE_NAMES:
            plain = HV_ERROR_TEXT("USB devices specify too many interface names.");
            break;
        case SAFE_MODE_USER:
            plain = HV_ERROR_TEXT("You pressed the reset button during boot.");
            break;
        case SAFE_MODE_WATCHDOG:
            plain = HV_ERROR_TEXT("Internal watchdog timer expired.");
            break;
        default:
            break;
    }
    if (plain != nullptr) {
        serial_write_compressed(plain);
    } else {
        // A crash: the firmware itself failed, so the user is asked to report it.
        hv_rom_error_text_t crash;
        switch (reason) {
            case SAFE_MODE_FLASH_WRITE_FAIL:
                crash = HV_ERROR_TEXT("Failed to write internal flash.");
                break;
            case SAFE_MODE_GC_ALLOC_OUTSIDE_VM:
                crash = HV_ERROR_TEXT("Heap allocation when VM not running.");
                break;
            case SAFE_MODE_HARD_FAULT:
                crash = HV_ERROR_TEXT("Hard fault: memory access or instruction error.");
                break;
            case SAFE_MODE_INTERRUPT_ERROR:
                crash = HV_ERROR_TEXT("Interrupt error.");
                break;
            case SAFE_MODE_NLR_JUMP_FAIL:
                crash = HV_ERROR_TEXT("NLR jump failed. Likely memory corruption.");
                break;
            case SAFE_MODE_NO_HEAP:
                crash = HV_ERROR_TEXT("Unable to allocate to the heap.");
                break;
            case SAFE_MODE_SDK_FATAL_ERROR:
                crash = HV_ERROR_TEXT("Third-party firmware fatal error.");
                break;
            default:  // SAFE_MODE_MANUAL, SAFE_MODE_SAFEMODE_PY_ERROR and values without a text
                crash = HV_ERROR_TEXT("Unknown reason.");
                break;
        }
        serial_write_compressed(HV_ERROR_TEXT("Ondrel core code crashed hard. Whoops!\r\n"));
        serial_write_compressed(crash);
        serial_write_compressed(HV_ERROR_TEXT("\r\nPlease file an issue with your program at "));
        hv_print_str(&hv_plat_print, ONDREL_ISSUE_URL);
        serial_write_compressed(HV_ERROR_TEXT("."));
    }
    serial_write_compressed(HV_ERROR_TEXT("\r\nPress reset to exit safe mode.\r\n"));
}
