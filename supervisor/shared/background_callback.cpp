// The background callback queue: an intrusive doubly linked list changed only inside the critical
// section, drained on the main thread.
#include "supervisor/background_callback.h"

#include "common-hal/microcontroller/interrupts.h"
#include "supervisor/port.h"
#include "py/gc.h"
#include "py/hal.h"

namespace {
// Work queued from an interrupt or another thread is linked at the tail, and the main thread is
// then woken to run it. A run detaches the whole list and calls each function with interrupts
// enabled, so new work can arrive meanwhile and waits for the next run. The prevention count,
// shared by runs and by explicit prevent/allow pairs, keeps runs from nesting.
background_callback_t *volatile callback_head = nullptr;
background_callback_t *volatile callback_tail = nullptr;
int background_prevention_count = 0;  // guarded by the critical section
}  // namespace

// Set exactly while the queue is not empty (both change together inside the critical section).
volatile uint8_t hv_hal_background_pending = 0;

void background_callback_add_core(background_callback_t *cb) {
    common_hal_mcu_disable_interrupts();
    if (cb->prev != nullptr || callback_head == cb) {
        common_hal_mcu_enable_interrupts();
        return;
    }
    cb->next = nullptr;
    cb->prev = callback_tail;
    if (callback_tail != nullptr) {
        callback_tail->next = cb;
    }
    if (callback_head == nullptr) {
        callback_head = cb;
    }
    callback_tail = cb;
    hv_hal_background_pending = 1;
    common_hal_mcu_enable_interrupts();
    port_wake_main_task();
}

void background_callback_add(background_callback_t *cb, void (*fun)(void *), void *data) {
    // Set even when the record is already queued: it then keeps its place but runs with the new
    // function and data.
    cb->fun = fun;
    cb->data = data;
    background_callback_add_core(cb);
}

bool background_callback_pending(void) { return callback_head != nullptr; }

void background_callback_run_all(void) {
    port_background_task();
    if (callback_head == nullptr) {
        return;
    }
    common_hal_mcu_disable_interrupts();
    if (background_prevention_count != 0) {
        common_hal_mcu_enable_interrupts();
        return;
    }
    background_prevention_count = 1;
    background_callback_t *cb = callback_head;
    callback_head = nullptr;
    callback_tail = nullptr;
    hv_hal_background_pending = 0;
    while (cb != nullptr) {
        background_callback_t *next = cb->next;
        // Cleared before the call so that the function may queue its own record again.
        cb->next = nullptr;
        cb->prev = nullptr;
        void (*fun)(void *) = cb->fun;
        void *data = cb->data;
        common_hal_mcu_enable_interrupts();
        if (fun != nullptr) {
            fun(data);
        }
        common_hal_mcu_disable_interrupts();
        cb = next;
    }
    background_prevention_count--;
    common_hal_mcu_enable_interrupts();
}

void background_callback_prevent(void) {
    common_hal_mcu_disable_interrupts();
    background_prevention_count++;
    common_hal_mcu_enable_interrupts();
}

void background_callback_allow(void) {
    common_hal_mcu_disable_interrupts();
    background_prevention_count--;
    common_hal_mcu_enable_interrupts();
}

void background_callback_reset(void) {
    common_hal_mcu_disable_interrupts();
    background_callback_t *new_head = nullptr;
    background_callback_t *new_tail = nullptr;
    background_callback_t *cb = callback_head;
    while (cb != nullptr) {
        background_callback_t *next = cb->next;
        cb->next = nullptr;
        if (gc_ptr_on_heap(cb) || gc_ptr_on_heap(cb->data)) {
            cb->prev = nullptr;
        } else {
            cb->prev = new_tail;
            if (new_tail != nullptr) {
                new_tail->next = cb;
            } else {
                new_head = cb;
            }
            new_tail = cb;
        }
        cb = next;
    }
    callback_head = new_head;
    callback_tail = new_tail;
    hv_hal_background_pending = new_head != nullptr;
    background_prevention_count = 0;
    common_hal_mcu_enable_interrupts();
}

void background_callback_gc_collect(void) {
    // The list is walked inside the critical section so that no record is unlinked under us.
    common_hal_mcu_disable_interrupts();
    for (background_callback_t *cb = callback_head; cb != nullptr; cb = cb->next) {
        gc_collect_ptr(cb->data);
    }
    common_hal_mcu_enable_interrupts();
}
