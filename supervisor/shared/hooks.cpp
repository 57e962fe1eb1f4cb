// Calls into subsystems that are not part of this firmware yet (see hooks.h).
#include "supervisor/shared/hooks.h"

void displayio_background(void) {}
void hook_audio_i2s_reset(void) {}
void sdcardio_init(void) {}
void automount_sd_card(void) {}

#define HOOK __attribute__((weak))

HOOK bool hook_display_terminal_started(void) { return false; }
HOOK void hook_display_terminal_write(const char *, size_t) {}
HOOK void hook_display_status_bar_clear(void) {}
HOOK void bleio_reset(void) {}
