// The current safe-mode reason, the saved word that would carry a reason across a reset, and the
// reset into safe mode. On this board the port keeps no saved word, so no reason survives a reset.
#include "supervisor/safe_mode.h"

#include "rtos/kernel.h"
#include "supervisor/port.h"

// The port's word kept across a processor reset (not retained on this board).
uint32_t port_get_saved_word(void);
void port_set_saved_word(uint32_t word);

namespace {
safe_mode_t _safe_mode = SAFE_MODE_NONE;
// Guard bytes in bits 0-7 and 24-31; the reason sits in bits 8-15.
constexpr uint32_t SAFE_MODE_GUARD = 0xAD0000AF;
}  // namespace

safe_mode_t get_safe_mode(void) { return _safe_mode; }
void set_safe_mode(safe_mode_t reason) { _safe_mode = reason; }

void safe_mode_on_next_reset(safe_mode_t reason) { port_set_saved_word(SAFE_MODE_GUARD | ((uint32_t)reason << 8)); }

bool safe_mode_word_is_guarded(uint32_t word) { return (word & ~0x00FFFF00u) == SAFE_MODE_GUARD; }

void reset_into_safe_mode(safe_mode_t reason) {
    bool in_safe_mode = _safe_mode != SAFE_MODE_NONE && _safe_mode != SAFE_MODE_BROWNOUT;
    bool new_fault = reason != SAFE_MODE_NONE && reason != SAFE_MODE_BROWNOUT;
    if (in_safe_mode && new_fault) {
        // A second fault while in safe mode halts, so a recurring fault cannot restart the board forever.
        printk("Already in safe mode\n");
        printk("Reason: %d\n", (int)reason);
        printk("Current safe mode: %d\n", (int)_safe_mode);
        for (;;) {
            k_cpu_idle();
        }
    }
    safe_mode_on_next_reset(reason);
    reset_cpu();
}
