// The console device: a receive thread feeding the firmware in interrupt context, and direct writes.
#include "sim/devices/console.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <stdio.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include "sim/rtos/internal.h"
#include "sim/rtos/sim.h"

namespace {
int in_fd = -1;
int out_fd = -1;
console_mode current_mode = console_mode::pipe;
bool terminal_raw = false;
bool input_is_terminal = false;  // standard input is a terminal (terminal and typed modes)
struct termios saved_termios;
bool eof_power_off = false;
void (*volatile receive_handler)(uint8_t) = nullptr;
void (*volatile receive_gate)(bool drained) = nullptr;

// A typed line's end and the answer to every read after the input has ended.
constexpr uint8_t enter_key = '\r';
constexpr uint8_t end_of_input_key = 0x04;  // CTRL-D

// Clearing the flag makes a second call do nothing. TCSAFLUSH also discards input not yet read.
void restore_terminal() {
    if (terminal_raw) tcsetattr(in_fd, TCSAFLUSH, &saved_termios);
    terminal_raw = false;
}

struct delivery {
    uint8_t byte;
};

// Runs through sim_run_in_isr; a byte that arrives with no handler set is dropped.
void deliver(void *arg) {
    auto *d = (delivery *)arg;
    void (*handler)(uint8_t) = receive_handler;
    if (handler != nullptr) handler(d->byte);
}

// Set while the receive thread waits for the host to type: input that is ready then holds the board's
// virtual clock back until it has been delivered.
volatile bool reading = false;

bool input_ready() {
    if (!__atomic_load_n(&reading, __ATOMIC_ACQUIRE)) return false;
    struct pollfd pfd = {in_fd, POLLIN, 0};
    return poll(&pfd, 1, 0) > 0;
}

ssize_t read_input(uint8_t *buf, size_t len) {
    sim_outside_wait_begin();
    __atomic_store_n(&reading, true, __ATOMIC_RELEASE);
    ssize_t n = read(in_fd, buf, len);
    __atomic_store_n(&reading, false, __ATOMIC_RELEASE);
    sim_outside_wait_end();
    return n;
}

// Hands one byte to the receiver once it has room for it (with `drained`: once it has taken every earlier one).
void hand_on(uint8_t byte, bool drained = false) {
    void (*gate)(bool) = receive_gate;
    if (gate != nullptr) gate(drained);
    delivery d{byte};
    sim_run_in_isr(deliver, &d);
}

bool reads_typed_lines() { return current_mode == console_mode::typed && !input_is_terminal; }

// After typed lines have ended, reads that find nothing are answered: one CTRL-D per request, handed on
// once the receiver has taken every earlier byte.
pthread_mutex_t answer_mutex = PTHREAD_MUTEX_INITIALIZER;
pthread_cond_t answer_wanted = PTHREAD_COND_INITIALIZER;
bool input_ended = false;  // guarded by answer_mutex, as is read_waiting
bool read_waiting = false;

[[noreturn]] void answer_reads_with_end_of_input() {
    pthread_mutex_lock(&answer_mutex);
    input_ended = true;
    for (;;) {
        while (!read_waiting) sim_cond_wait_until(&answer_wanted, &answer_mutex, K_TICKS_FOREVER);
        // Taken before the answer goes out: a read that finds nothing once it has been taken is a new
        // request, however soon it comes. (A request made while it is on its way gets one more CTRL-D,
        // which the next read takes: every read after the end gets one.)
        read_waiting = false;
        pthread_mutex_unlock(&answer_mutex);
        hand_on(end_of_input_key, true);
        pthread_mutex_lock(&answer_mutex);
    }
}

void *receive_thread(void *) {
    sim_board_thread_started();
    uint8_t buf[256];
    bool line_open = false;  // typed lines: bytes handed on since the last Enter
    bool after_cr = false;   // typed lines: the last byte read was a carriage return
    for (;;) {
        ssize_t n = read_input(buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            if (current_mode == console_mode::pty) {
                // The terminal program closed its side; wait for the next one.
                usleep(100000);
                continue;
            }
            if (reads_typed_lines()) {
                if (line_open) hand_on(enter_key);
                sim_outside_source_open(false);  // from here on the board itself answers its reads
                answer_reads_with_end_of_input();
            }
            if (eof_power_off) sim_power_off(0);
            sim_outside_source_open(false);
            sim_board_thread_ended();
            return nullptr;
        }
        for (ssize_t i = 0; i < n; i++) {
            uint8_t byte = buf[i];
            if (byte == CONSOLE_POWER_OFF_KEY && input_is_terminal
                && (terminal_raw || current_mode == console_mode::typed)) {
                sim_power_off(current_mode == console_mode::typed ? 130 : 0);
            }
            if (reads_typed_lines()) {
                if (byte == '\n' && after_cr) {
                    after_cr = false;  // CR LF: one Enter
                    continue;
                }
                after_cr = byte == '\r';
                if (byte == '\n') byte = enter_key;
                line_open = byte != enter_key;
            }
            hand_on(byte);
        }
    }
}
}  // namespace

int console_attach(console_mode mode) {
    current_mode = mode;
    if (mode == console_mode::pty) {
        int master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) return -errno;
        struct termios t;
        if (tcgetattr(master, &t) == 0) {
            cfmakeraw(&t);
            tcsetattr(master, TCSANOW, &t);
        }
        fprintf(stderr, "ondrel: console on %s\n", ptsname(master));
        in_fd = out_fd = master;
    } else {
        in_fd = 0;
        out_fd = 1;
        input_is_terminal = isatty(in_fd);
        if (mode == console_mode::terminal && input_is_terminal && tcgetattr(in_fd, &saved_termios) == 0) {
            struct termios raw = saved_termios;
            cfmakeraw(&raw);
            tcsetattr(in_fd, TCSAFLUSH, &raw);
            terminal_raw = true;
            sim_on_power_off(restore_terminal);
            fprintf(stderr, "ondrel: board powered up; CTRL-] powers it off\r\n");
        }
    }
    pthread_t thread;
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
    sim_clock_add_wake_source(input_ready);
    sim_outside_source_open(true);
    sim_board_thread_spawning();
    int rc = pthread_create(&thread, &attr, receive_thread, nullptr);
    if (rc != 0) {
        sim_outside_source_open(false);
        sim_board_thread_ended();
    }
    pthread_attr_destroy(&attr);
    return rc == 0 ? 0 : -rc;
}

void console_set_receive_handler(void (*handler)(uint8_t byte)) { receive_handler = handler; }

void console_set_receive_gate(void (*wait_for_room)(bool drained)) { receive_gate = wait_for_room; }

bool console_connected(void) { return out_fd >= 0; }

void console_power_off_at_eof(bool on) { eof_power_off = on; }

void console_input_wanted(void) {
    pthread_mutex_lock(&answer_mutex);
    if (input_ended && !read_waiting) {
        read_waiting = true;
        sim_cond_broadcast(&answer_wanted);
    }
    pthread_mutex_unlock(&answer_mutex);
}

void console_write(const uint8_t *data, size_t len) {
    // A write may take only part of the data, so the loop goes on with the rest. Before the
    // console is attached out_fd is -1 and the output is dropped.
    while (len > 0 && out_fd >= 0) {
        ssize_t n = write(out_fd, data, len);
        if (n < 0) {
            if (errno == EINTR) continue;
            if (errno == EAGAIN || errno == EIO) return;  // nobody is listening on the pty
            return;
        }
        data += n;
        len -= (size_t)n;
    }
}
