// Calls into subsystems that are not part of this firmware yet (see hooks.h).
#include "supervisor/shared/hooks.h"

void displayio_background(void) {}
void filesystem_tick(void) {}
void filesystem_background(void) {}
void hook_audio_i2s_reset(void) {}
