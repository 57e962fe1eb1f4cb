// Calls into subsystems that are not part of this firmware yet (see hooks.h).
#include "supervisor/shared/hooks.h"

namespace {
void terminal_write_nowhere(const char *, size_t) {}
}  // namespace

bool hook_display_terminal_started(void) { return false; }
void hook_display_status_bar_clear(void) {}
void (*hook_display_terminal_write)(const char *text, size_t length) = terminal_write_nowhere;
