// The status bar: a one-line summary (run status and firmware version) sent to the console as a
// terminal-title escape sequence (ESC "]0;" ... ESC "\"), redrawn from the background queue.
#pragma once

#include "py/obj.h"

// The Python-visible status-bar object (supervisor.status_bar). `written`: a status line has been sent.
typedef struct {
    hv_obj_base_t base;
    bool console;
    bool display;
    bool written;
} supervisor_status_bar_obj_t;

extern supervisor_status_bar_obj_t shared_module_supervisor_status_bar_obj;

void supervisor_status_bar_init(void);
// Sends the status line now, unless suspended (then it is requested for later).
void supervisor_status_bar_update(void);
// Queues an update; with `force_dirty` the queued step redraws.
void supervisor_status_bar_request_update(bool force_dirty);
// Sends an empty title, unless suspended.
void supervisor_status_bar_clear(void);
void supervisor_status_bar_suspend(void);
void supervisor_status_bar_resume(void);

// The object's switches. A change clears the old line (if one was written), stores the value and redraws.
bool shared_module_supervisor_status_bar_get_console(supervisor_status_bar_obj_t *self);
void shared_module_supervisor_status_bar_set_console(supervisor_status_bar_obj_t *self, bool enabled);
bool shared_module_supervisor_status_bar_get_display(supervisor_status_bar_obj_t *self);
void shared_module_supervisor_status_bar_set_display(supervisor_status_bar_obj_t *self, bool enabled);
