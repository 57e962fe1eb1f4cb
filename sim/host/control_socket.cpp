// The control socket's host side: listening, the clients' threads, and the events the board's pins, LEDs
// and UART make, fanned out to the clients that asked for them.
#include "sim/host/control_socket.h"

#include <errno.h>
#include <pthread.h>
#include <stdio.h>
#include <sys/socket.h>
#include <unistd.h>

#include <deque>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "sim/devices/gpio.h"
#include "sim/devices/switches.h"
#include "sim/devices/panel_picture.h"
#include "sim/devices/uart0.h"
#include "sim/host/control_protocol.h"
#include "sim/rtos/unix_socket.h"
#include "sim/rtos/internal.h"
#include "sim/rtos/sim.h"

namespace {
// Counts a request's bytes before its line feed, a carriage return included: 65536 bytes still
// pass, the next one makes the reader discard the line.
constexpr size_t max_line = 65536;
// Counts lines, not bytes, and is tested only when an event is queued; replies are appended even
// at the limit.
constexpr size_t max_waiting = 65536;

// A connected client; its reader and writer threads each hold a reference, the last one closes it.
struct client {
    int fd = -1;
    // Runs when the last reference goes, so the descriptor's number cannot be reused while the
    // reader or writer may still use it.
    ~client() {
        if (fd >= 0) close(fd);
    }
    // Locks nest in one order: leds_lock, then clients_lock, then a client's lock. Taking them the
    // other way round can deadlock.
    pthread_mutex_t lock = PTHREAD_MUTEX_INITIALIZER;  // guards the fields below
    pthread_cond_t changed = PTHREAD_COND_INITIALIZER;
    std::deque<std::string> waiting;  // lines to send, oldest first
    uint64_t dropped = 0;             // events dropped since the last "dropped" event
    // Set when the reader ends or a write fails. The writer still sends what is queued before it
    // stops.
    bool closing = false;
    // Written with both clients_lock and this client's lock held, so holding either one is enough
    // to read it.
    control_subscriptions subscriptions;
};

pthread_mutex_t clients_lock = PTHREAD_MUTEX_INITIALIZER;
pthread_cond_t connected_cond = PTHREAD_COND_INITIALIZER;
std::vector<std::shared_ptr<client>> clients;  // guarded by clients_lock
// Never reset, so a client that has already left still counts.
bool ever_connected = false;                   // guarded by clients_lock
int subscribed = 0;                            // clients with any subscription, read without the lock as a hint

// LEDs by pin, with the state last reported; fixed once serving starts (the parts are made before).
struct led_watch {
    const led_model *led;
    bool on;
};
pthread_mutex_t leds_lock = PTHREAD_MUTEX_INITIALIZER;
// A multimap because several LEDs may share a pin. Port 1, pin 3 has key 35; keys stay distinct
// while pins are below 32.
std::multimap<int, led_watch> leds_by_pin;  // port * 32 + pin; guarded by leds_lock

void send_line(client &c, std::string line, bool is_event) {
    pthread_mutex_lock(&c.lock);
    if (is_event && c.waiting.size() >= max_waiting) {
        c.waiting.pop_front();
        c.dropped++;
    }
    c.waiting.push_back(std::move(line));
    // Only the client's writer waits on this condition, so waking one thread is enough.
    pthread_cond_signal(&c.changed);
    pthread_mutex_unlock(&c.lock);
}

// Sends `make()`'s line to every client whose subscriptions `wants`.
template <typename Wants, typename Make>
void broadcast(Wants wants, Make make) {
    // With no subscriber an event costs one atomic load. A stale non-zero count is harmless, as
    // each client's own flags are checked below.
    if (__atomic_load_n(&subscribed, __ATOMIC_RELAXED) == 0) return;
    std::string line;
    pthread_mutex_lock(&clients_lock);
    for (const auto &c : clients) {
        pthread_mutex_lock(&c->lock);
        bool want = wants(c->subscriptions);
        // Must be released before send_line, which takes the same non-recursive lock.
        pthread_mutex_unlock(&c->lock);
        if (!want) continue;
        // Built at the first client that wants it and reused for the others, so an unwanted event
        // is never formatted.
        if (line.empty()) line = make();
        send_line(*c, line, true);
    }
    pthread_mutex_unlock(&clients_lock);
}

void pin_changed(void *, int port, int pin, int level, k_ticks_t ticks) {
    broadcast([](const control_subscriptions &s) { return s.pins; },
        [&] { return control_pin_event(port, pin, level, ticks); });
    // Held across the broadcast so that the recorded states and the order of LED events agree when
    // pins change on several threads.
    pthread_mutex_lock(&leds_lock);
    auto range = leds_by_pin.equal_range(port * 32 + pin);
    for (auto it = range.first; it != range.second; ++it) {
        bool on = it->second.led->lit_by(level);
        if (on == it->second.on) continue;
        // Updated even when nobody subscribes, so a later subscriber hears only of real changes.
        it->second.on = on;
        const std::string &name = it->second.led->name;
        broadcast(
            [](const control_subscriptions &s) { return s.leds; }, [&] { return control_led_event(name, on, ticks); });
    }
    pthread_mutex_unlock(&leds_lock);
}

void uart_sent(uint8_t byte, k_ticks_t ticks) {
    broadcast([](const control_subscriptions &s) { return s.uart; }, [&] { return control_uart_event(byte, ticks); });
}

void frame_drawn(const std::string &device, uint64_t frames, k_ticks_t ticks) {
    broadcast([](const control_subscriptions &s) { return s.frames; },
        [&] { return control_frame_event(device, frames, ticks); });
}

// The caller holds clients_lock. A client with several kinds counts once: one with pins and leds
// plus one with none gives 1.
void count_subscriptions() {
    int n = 0;
    for (const auto &c : clients) {
        const control_subscriptions &s = c->subscriptions;
        if (s.pins || s.leds || s.uart || s.frames) n++;
    }
    __atomic_store_n(&subscribed, n, __ATOMIC_RELAXED);
}

bool write_all(int fd, const char *p, size_t n) {
    while (n > 0) {
        // A send may take only part of the data, hence the loop. MSG_NOSIGNAL turns a vanished
        // peer into an error instead of a SIGPIPE that would end the process.
        ssize_t w = send(fd, p, n, MSG_NOSIGNAL);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) return false;
        p += w;
        n -= (size_t)w;
    }
    return true;
}

void *writer(void *arg) {
    std::shared_ptr<client> c = *(std::shared_ptr<client> *)arg;
    delete (std::shared_ptr<client> *)arg;
    pthread_mutex_lock(&c->lock);
    for (;;) {
        while (c->waiting.empty() && c->dropped == 0 && !c->closing) pthread_cond_wait(&c->changed, &c->lock);
        // Reached with nothing left to send only when closing is set.
        if (c->waiting.empty() && c->dropped == 0) break;
        std::string out;
        // The notice goes ahead of the waiting lines because lines are dropped from the front of
        // the queue.
        if (c->dropped > 0) {
            out = control_dropped_event(c->dropped, k_uptime_ticks()) + "\n";
            c->dropped = 0;
        }
        // Joins lines into one send. The size is tested before appending, so a batch at 65535
        // bytes still takes one more whole line.
        while (!c->waiting.empty() && out.size() < 65536) {
            out += c->waiting.front();
            out += '\n';
            c->waiting.pop_front();
        }
        // Unlocked while sending, so a slow client does not hold up the threads that queue events.
        pthread_mutex_unlock(&c->lock);
        bool ok = write_all(c->fd, out.data(), out.size());
        pthread_mutex_lock(&c->lock);
        if (!ok) {
            c->closing = true;
            // Emptying the queue makes the next pass leave the loop; the lock is held until then,
            // so nothing can be queued in between.
            c->waiting.clear();
            c->dropped = 0;
        }
    }
    pthread_mutex_unlock(&c->lock);
    // Wakes a reader blocked in recv, which then drops the client. The descriptor itself is closed
    // by the destructor.
    shutdown(c->fd, SHUT_RDWR);
    return nullptr;
}

void remove_client(const std::shared_ptr<client> &c) {
    pthread_mutex_lock(&clients_lock);
    for (size_t i = 0; i < clients.size(); i++) {
        if (clients[i] == c) {
            clients.erase(clients.begin() + (long)i);
            break;
        }
    }
    // Recounted under the same lock as the removal, so a departed subscriber no longer keeps
    // broadcasts busy.
    count_subscriptions();
    pthread_mutex_unlock(&clients_lock);
}

// Takes the client off the list and tells its writer to finish (it closes the connection).
void drop_client(const std::shared_ptr<client> &c) {
    // Off the list first, so that no further broadcast adds to the queue the writer has to empty.
    remove_client(c);
    pthread_mutex_lock(&c->lock);
    c->closing = true;
    pthread_cond_signal(&c->changed);
    pthread_mutex_unlock(&c->lock);
}

void handle_line(const std::shared_ptr<client> &c, const std::string &line) {
    pthread_mutex_lock(&c->lock);
    // Works on a copy because control_handle may block for a whole encoder turn, and events need
    // these locks meanwhile. Only this client's reader changes the subscriptions, so writing the
    // copy back loses nothing.
    control_subscriptions subs = c->subscriptions;
    pthread_mutex_unlock(&c->lock);
    std::string reply = control_handle(line, subs);
    pthread_mutex_lock(&clients_lock);
    pthread_mutex_lock(&c->lock);
    c->subscriptions = subs;
    pthread_mutex_unlock(&c->lock);
    count_subscriptions();
    pthread_mutex_unlock(&clients_lock);
    // Queued after the subscriptions take effect, so events of a new kind may arrive ahead of the
    // reply.
    send_line(*c, reply, false);
}

void *reader(void *arg) {
    std::shared_ptr<client> c = *(std::shared_ptr<client> *)arg;
    delete (std::shared_ptr<client> *)arg;
    // Kept across recv calls, so a request split over several reads is put together again.
    std::string line;
    bool too_long = false;  // discarding the rest of an overlong line
    char buf[4096];
    for (;;) {
        ssize_t n = recv(c->fd, buf, sizeof buf, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        for (ssize_t i = 0; i < n; i++) {
            if (buf[i] != '\n') {
                if (too_long) continue;
                if (line.size() == max_line) {
                    too_long = true;
                    line.clear();
                    continue;
                }
                line += buf[i];
                continue;
            }
            if (too_long) {
                // Sent once the overlong line ends. It carries no id, since the request was never
                // parsed.
                send_line(*c, "{\"error\":\"the request is longer than 65536 bytes\",\"ok\":false}", false);
                too_long = false;
                continue;
            }
            if (!line.empty() && line.back() == '\r') line.pop_back();
            // Blank lines get no reply.
            if (!line.empty()) handle_line(c, line);
            line.clear();
        }
    }
    // An unfinished line is discarded when the connection ends.
    drop_client(c);
    return nullptr;
}

// Starts one of a client's threads, which gets its own reference to the client.
bool start_thread(void *(*fn)(void *), const std::shared_ptr<client> &c) {
    // On the heap because the thread may start after this call returns. The thread deletes it, or
    // this function does when no thread started.
    auto *arg = new std::shared_ptr<client>(c);
    bool ok = sim_start_detached(fn, arg);
    if (!ok) delete arg;
    return ok;
}

char served_path[108];  // the socket's path, removed at power-off as the board's other sockets are

void remove_socket_at_power_off() { unlink(served_path); }

void *acceptor(void *arg) {
    int listen_fd = (int)(intptr_t)arg;
    for (;;) {
        int fd = accept4(listen_fd, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) {
            if (errno == EINTR || errno == ECONNABORTED) continue;
            // Other errors, such as running out of descriptors, can persist; the pause keeps the
            // loop from spinning.
            usleep(10000);
            continue;
        }
        // Someone outside watches the board now: its time is the host's from here on.
        sim_clock_set_virtual(false);
        auto c = std::make_shared<client>();
        c->fd = fd;
        pthread_mutex_lock(&clients_lock);
        // Listed before its threads start, so drop_client and remove_client find it if either
        // start fails.
        clients.push_back(c);
        ever_connected = true;
        pthread_cond_broadcast(&connected_cond);
        pthread_mutex_unlock(&clients_lock);
        if (!start_thread(writer, c)) {
            // No thread holds the client now, so its last reference goes here and closes the
            // connection.
            remove_client(c);
            continue;
        }
        // The writer already runs and must be told to finish; it then shuts the connection down.
        if (!start_thread(reader, c)) drop_client(c);
    }
    return nullptr;
}
}  // namespace

int control_socket_start(const char *path) {
    int fd = sim_unix_listen(path);
    if (fd < 0) return fd;
    snprintf(served_path, sizeof served_path, "%s", path);
    sim_on_power_off(remove_socket_at_power_off);
    // The LED table is filled before the pin watch is installed, so pin_changed compares against
    // each LED's starting state.
    pthread_mutex_lock(&leds_lock);
    for (const auto &p : board_parts_all()) {
        if (p->kind != part_kind::led) continue;
        const auto *led = static_cast<const led_model *>(p.get());
        leds_by_pin.emplace(led->pin.port * 32 + led->pin.pin, led_watch{led, led->on()});
    }
    pthread_mutex_unlock(&leds_lock);
    sim_gpio_watch(0, -1, pin_changed, nullptr);
    uart0_set_output_sink(uart_sent);
    panel_set_frame_sink(frame_drawn);
    if (!sim_start_detached(acceptor, (void *)(intptr_t)fd)) {
        close(fd);
        return -EAGAIN;
    }
    return 0;
}

void control_socket_wait_for_client(void) {
    pthread_mutex_lock(&clients_lock);
    while (!ever_connected) pthread_cond_wait(&connected_cond, &clients_lock);
    pthread_mutex_unlock(&clients_lock);
}
