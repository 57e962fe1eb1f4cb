// Calls into subsystems that are not part of this firmware yet (see hooks.h).
#include "supervisor/shared/hooks.h"

#include "extmod/vfs_system.h"

namespace {
void terminal_write_nowhere(const char *, size_t) {}
}  // namespace

void hook_audio_i2s_reset(void) {}
void sdcardio_init(void) {}
void automount_sd_card(void) {}

bool hook_display_terminal_started(void) { return false; }
void hook_display_status_bar_clear(void) {}
void (*hook_display_terminal_write)(const char *text, size_t length) = terminal_write_nowhere;
void bleio_reset(void) {}
