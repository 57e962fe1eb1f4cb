// The status bar.
#include "supervisor/shared/status_bar.h"

#include "board_identity.h"
#include "supervisor/background_callback.h"
#include "supervisor/serial.h"
#include "supervisor/shared/execution_status.h"
#include "supervisor/shared/display_terminal.h"

// The Python type of the object (supervisor.status_bar's type).
extern const hv_obj_type_t supervisor_status_bar_type;
supervisor_status_bar_obj_t shared_module_supervisor_status_bar_obj = {
    {&supervisor_status_bar_type}, true, true, false};

namespace {
// Marks a repaint still owed. It outlives a suspension: an update refused meanwhile sets it, and
// the callback queued by the resume finds it.
volatile bool _forced_dirty = false;
volatile bool _suspended = false;
background_callback_t status_bar_background_cb;

// ESC "]0;" starts a window-title command; ESC "\" ends it.
const char title_start[] = "\x1b]0;";
const char title_end[] = "\x1b\\";
// U+1F40D, the snake, in UTF-8.
const char snake[] = "\xf0\x9f\x90\x8d";

// A queued callback repaints only when a repaint is owed, so an unforced request costs nothing if
// the bar is current.
void status_bar_background(void *) {
    if (_suspended || !_forced_dirty) return;
    supervisor_status_bar_update();
}

// A start directly followed by an end sets an empty title.
void clear_title(void) {
    serial_write(title_start);
    serial_write(title_end);
}
}  // namespace

void supervisor_status_bar_init(void) {
    status_bar_background_cb.fun = status_bar_background;
    status_bar_background_cb.data = nullptr;
    shared_module_supervisor_status_bar_obj.console = true;
    shared_module_supervisor_status_bar_obj.display = true;
    shared_module_supervisor_status_bar_obj.written = false;
}

void supervisor_status_bar_update(void) {
    if (_suspended) {
        // A suspended update is only recorded. The callback queued here does nothing if it runs
        // before the resume, which queues it again.
        supervisor_status_bar_request_update(true);
        return;
    }
    // Cleared before the writing starts, so a forced request arriving during the output stays set
    // for another pass.
    _forced_dirty = false;
    supervisor_status_bar_obj_t *bar = &shared_module_supervisor_status_bar_obj;
    bar->written = true;
    bool quiet_console = !(bar->console && serial_connected());
    bool quiet_display = !bar->display;
    bool console_was = false, display_was = false;
    // Only the side that must stay quiet is muted, and its former state is restored below. If the
    // console was already muted by a caller, console_was is true and it remains muted afterwards.
    if (quiet_console) console_was = serial_console_write_disable(true);
    if (quiet_display) display_was = serial_display_write_disable(true);
    serial_write(title_start);
    serial_write(snake);
    supervisor_execution_status();
    serial_write(" | ");
    serial_write(ONDREL_FIRMWARE_VERSION);
    serial_write(title_end);
    if (quiet_console) serial_console_write_disable(console_was);
    if (quiet_display) serial_display_write_disable(display_was);
}

void supervisor_status_bar_request_update(bool force_dirty) {
    if (force_dirty) _forced_dirty = true;
    background_callback_add_core(&status_bar_background_cb);
}

void supervisor_status_bar_clear(void) {
    if (!_suspended) clear_title();
}

void supervisor_status_bar_suspend(void) { _suspended = true; }

void supervisor_status_bar_resume(void) {
    // The flag drops before the request because the callback gives up while it is set. Passing
    // false repaints only if an update was missed.
    _suspended = false;
    supervisor_status_bar_request_update(false);
}

bool shared_module_supervisor_status_bar_get_console(supervisor_status_bar_obj_t *self) { return self->console; }

void shared_module_supervisor_status_bar_set_console(supervisor_status_bar_obj_t *self, bool enabled) {
    if (self->console == enabled) return;
    // Clearing empties the title on both outputs; the update below then repaints whichever are
    // still enabled. Nothing is cleared if no bar was ever written.
    if (self->written) supervisor_status_bar_clear();
    self->console = enabled;
    supervisor_status_bar_update();
}

bool shared_module_supervisor_status_bar_get_display(supervisor_status_bar_obj_t *self) { return self->display; }

void shared_module_supervisor_status_bar_set_display(supervisor_status_bar_obj_t *self, bool enabled) {
    if (self->display == enabled) return;
    // Uses the terminal's own clearing call, since the empty title from clear_title would also go
    // to the console.
    if (self->written) supervisor_terminal_clear_status_bar();
    self->display = enabled;
    supervisor_status_bar_update();
}
