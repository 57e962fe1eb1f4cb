// Background callbacks: short pieces of work queued from anywhere (interrupts, other threads) and run
// on the main thread at check points, in delays and in the supervisor's waits.
#pragma once

// A queued record is owned by whoever queued it (a static or a field of an object); the queue never
// allocates. A record counts as queued when its `prev` is set or it is the head; it is never queued twice.
typedef struct background_callback {
    void (*fun)(void *data);  // null: skipped
    void *data;
    struct background_callback *next;
    struct background_callback *prev;
} background_callback_t;

void background_callback_add(background_callback_t *cb, void (*fun)(void *), void *data);
void background_callback_add_core(background_callback_t *cb);
// Runs everything queued so far, in order. A nested call (from inside a callback) does nothing.
void background_callback_run_all(void);
void background_callback_prevent(void);
void background_callback_allow(void);
// After a run: drops records on, or pointing into, the collected heap, and clears the prevention count.
void background_callback_reset(void);
// Marks the data pointer of every queued record as a heap root.
void background_callback_gc_collect(void);
// Whether nothing is queued (the head is read without the critical section).
bool background_callback_pending(void);
