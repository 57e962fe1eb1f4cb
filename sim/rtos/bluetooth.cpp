// The Bluetooth host and its controller on the simulated radio medium (sim/devices/radio.h).
//
// One host thread, started by bt_enable, is the controller: it sends this board's advertising events at
// their intervals, answers scan requests and connect requests, reports what it hears while a scan window is
// open, keeps each connection alive with a packet every connection interval and ends it when the peer has
// been silent for the supervision timeout (a board that powers off just goes silent). Host calls change the
// state under `bt_mutex` and wake the thread; the thread calls the registered callbacks without the mutex.
//
// Time is the board's clock (k_uptime_ticks). Once the radio is on, the board's clock runs in real time:
// other boards see this one's timing, so the virtual clock must not skip ahead (a wake source holds it).
#include <errno.h>
#include <fcntl.h>
#include <math.h>
#include <poll.h>
#include <pthread.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <atomic>
#include <vector>

#include "rtos/bluetooth/bluetooth.h"
#include "rtos/bluetooth/conn.h"
#include "rtos/bluetooth/gatt.h"
#include "rtos/bluetooth/hci.h"
#include "rtos/errno.h"
#include "rtos/kernel.h"
#include "rtos/misc.h"
#include "sim/devices/radio.h"
#include "sim/rtos/internal.h"
#include "sim/rtos/sim.h"

const bt_addr_le_t bt_addr_le_any = {BT_ADDR_LE_PUBLIC, {{0, 0, 0, 0, 0, 0}}};

struct bt_conn {
    bool in_use;
    int refs;
    bt_conn_state state;
    // The state bt_conn_get_info reports. A connection's start and end show only as their callbacks run,
    // so the firmware never sees a state its callbacks have not told it of yet.
    bt_conn_state shown_state;
    uint8_t role;
    bt_addr_le_t peer;
    uint32_t link;
    uint16_t interval;  // 1.25 ms units
    uint16_t latency;
    uint16_t timeout;  // 10 ms units
    k_ticks_t last_heard;
    k_ticks_t next_keepalive;
    k_ticks_t create_deadline;  // while connecting as the central
};

namespace {
constexpr k_ticks_t ticks_per_second = CONFIG_SYS_CLOCK_TICKS_PER_SEC;
constexpr int max_conns = 4;
constexpr size_t legacy_data_bytes = 31;
// The controller's duplicate filter remembers this many advertisements (address, kind and data), the
// oldest forgotten first, as a controller's fixed table does.
constexpr size_t duplicate_filter_entries = 256;

k_ticks_t units_to_ticks(uint32_t units, uint32_t unit_us) {
    return (k_ticks_t)units * unit_us * ticks_per_second / 1000000;
}

// Configuration from power-up (sim_radio_configure).
const char *medium_dir = nullptr;
double distance_m = 1.0;
bool address_given = false;
uint8_t given_address[6];
bool kept_image = false;

pthread_mutex_t bt_mutex = PTHREAD_MUTEX_INITIALIZER;  // guards everything below
int wake_pipe[2] = {-1, -1};
std::atomic<bool> radio_on{false};  // read by the virtual clock without locks
bool ready = false;
char name[CONFIG_BT_DEVICE_NAME_MAX + 1] = CONFIG_BT_DEVICE_NAME;
bt_addr_le_t board_address;  // this board's static random address
size_t id_count = 0;
bt_addr_le_t identity;

struct advertising_state {
    bool on = false;
    bool connectable = false;
    bool scannable = false;
    bool directed = false;
    bt_addr_le_t peer;
    k_ticks_t interval = 0;
    k_ticks_t next = 0;
    uint8_t data[legacy_data_bytes];
    size_t data_len = 0;
    uint8_t response[legacy_data_bytes];
    size_t response_len = 0;
} adv;
int8_t adv_tx_power = 0;

struct scan_state {
    bool on = false;
    bool active = false;
    bool filter_duplicates = false;
    k_ticks_t start = 0;
    k_ticks_t interval = 1;
    k_ticks_t window = 1;
    k_ticks_t deadline = K_TICKS_FOREVER;
    bt_le_scan_cb_t *cb = nullptr;
    uint32_t generation = 0;  // counts scans, so a report of an earlier scan is never delivered to a later one
    uint64_t seen[duplicate_filter_entries];
    size_t seen_count = 0;
    size_t seen_next = 0;
} scan;

bt_conn conns[max_conns];
bt_conn *initiating = nullptr;  // the central's connection being created
bt_le_scan_cb *scan_cbs = nullptr;
bt_conn_cb *conn_cbs = nullptr;
net_buf cmd_pool[2];

// What the thread delivers to callbacks once the mutex is released.
struct event {
    enum class kind { report, scan_timeout, connected, disconnected } what;
    bt_conn *conn;        // holds a reference until delivered
    uint8_t code;         // connected: error; disconnected: reason
    bt_conn_state shown;  // connected, disconnected: the state the connection shows from its callbacks on
    bt_addr_le_t addr;
    bt_le_scan_recv_info info;
    uint8_t data[legacy_data_bytes];
    uint8_t data_len;
    uint32_t scan_generation;
};
std::vector<event> pending;  // guarded by bt_mutex

void wake_thread() {
    uint8_t b = 1;
    if (wake_pipe[1] >= 0 && write(wake_pipe[1], &b, 1) < 0) {
    }
}

bool radio_is_on() { return radio_on.load(std::memory_order_relaxed); }

// The advertising delay's pseudo-random numbers (xorshift), seeded from the board's address; bt_mutex held.
uint32_t random_state = 1;
uint32_t next_random() {
    random_state ^= random_state << 13;
    random_state ^= random_state >> 17;
    random_state ^= random_state << 5;
    return random_state;
}

uint64_t fnv1a(const void *data, size_t len, uint64_t h = 1469598103934665603ull) {
    const uint8_t *p = (const uint8_t *)data;
    for (size_t i = 0; i < len; i++) h = (h ^ p[i]) * 1099511628211ull;
    return h;
}

// bt_mutex held: 0 when `hash` is new (and now remembered), else 1.
int seen_before(uint64_t hash) {
    for (size_t i = 0; i < scan.seen_count; i++) {
        if (scan.seen[i] == hash) return 1;
    }
    scan.seen[scan.seen_next] = hash;
    scan.seen_next = (scan.seen_next + 1) % duplicate_filter_entries;
    if (scan.seen_count < duplicate_filter_entries) scan.seen_count++;
    return 0;
}

bool same_address(const uint8_t type, const uint8_t a[6], const bt_addr_le_t &b) {
    return type == b.type && memcmp(a, b.a.val, 6) == 0;
}

radio_frame frame_of(radio_kind kind) {
    radio_frame f = {};
    f.kind = kind;
    f.sender_type = identity.type;
    memcpy(f.sender, identity.a.val, 6);
    f.tx_power = adv_tx_power;
    double cm = distance_m * 100 + 0.5;
    f.distance_cm = (uint16_t)(cm > 65535 ? 65535 : cm);
    return f;
}

radio_frame frame_to(radio_kind kind, const bt_addr_le_t &peer, uint32_t link) {
    radio_frame f = frame_of(kind);
    f.target_type = peer.type;
    memcpy(f.target, peer.a.val, 6);
    f.link = link;
    return f;
}

// Received signal strength: -40 dBm at one metre, falling with the square of the distance, shifted by the
// sender's transmit power. The distance between two boards is the larger of their two distances.
int8_t rssi_of(const radio_frame &f) {
    double d = fmax(distance_m, f.distance_cm / 100.0);
    if (d < 0.01) d = 0.01;
    double rssi = f.tx_power - 40 - 20 * log10(d);
    rssi = fmin(fmax(rssi, -127), 20);
    return (int8_t)lround(rssi);
}

void hold(bt_conn *conn) { conn->refs++; }

// bt_mutex held.
void release(bt_conn *conn) {
    if (--conn->refs <= 0) *conn = {};
}

void queue_conn_event(event::kind what, bt_conn *conn, uint8_t code) {
    event e = {};
    e.what = what;
    e.conn = conn;
    e.code = code;
    e.shown = conn->state;
    hold(conn);
    pending.push_back(e);
}

// bt_mutex held: the connection is over; the host's reference goes once the callbacks have run.
void end_connection(bt_conn *conn, uint8_t reason) {
    bool was_connected = conn->state == BT_CONN_STATE_CONNECTED || conn->state == BT_CONN_STATE_DISCONNECTING;
    conn->state = BT_CONN_STATE_DISCONNECTED;
    if (initiating == conn) initiating = nullptr;
    queue_conn_event(was_connected ? event::kind::disconnected : event::kind::connected, conn, reason);
    release(conn);  // the host's own reference
}

bt_conn *conn_of_link(const radio_frame &f) {
    for (bt_conn &c : conns) {
        if (c.in_use && c.link == f.link && same_address(f.sender_type, f.sender, c.peer)
            && c.state != BT_CONN_STATE_DISCONNECTED) {
            return &c;
        }
    }
    return nullptr;
}

bt_conn *new_conn() {
    for (bt_conn &c : conns) {
        if (!c.in_use) {
            c = {};
            c.in_use = true;
            c.refs = 1;  // the host's
            return &c;
        }
    }
    return nullptr;
}

void connection_up(bt_conn *conn, k_ticks_t now) {
    conn->state = BT_CONN_STATE_CONNECTED;
    conn->last_heard = now;
    conn->next_keepalive = now;
}

bool window_open(k_ticks_t now) { return (now - scan.start) % scan.interval < scan.window; }

void report(const radio_frame &f, uint8_t adv_type, uint16_t props) {
    event e = {};
    e.what = event::kind::report;
    e.addr.type = f.sender_type;
    memcpy(e.addr.a.val, f.sender, 6);
    e.info.rssi = rssi_of(f);
    e.info.tx_power = 127;
    e.info.adv_type = adv_type;
    e.info.adv_props = props;
    e.info.sid = 0xff;
    e.info.primary_phy = 1;
    memcpy(e.data, f.payload, f.length);
    e.data_len = f.length;
    e.scan_generation = scan.generation;
    pending.push_back(e);
}

// bt_mutex held: one frame from the medium.
void handle_frame(const radio_frame &f, k_ticks_t now) {
    if (same_address(f.sender_type, f.sender, identity)) return;
    bool for_us = same_address(f.target_type, f.target, identity);
    switch (f.kind) {
        case radio_kind::adv_ind:
        case radio_kind::adv_direct_ind:
        case radio_kind::adv_scan_ind:
        case radio_kind::adv_nonconn_ind: {
            // A legacy advertising PDU holds at most 31 bytes of data; a longer one does not pass the
            // receiver's checks, and neither does directed data.
            bool directed = f.kind == radio_kind::adv_direct_ind;
            if (f.length > legacy_data_bytes || (directed && (f.length != 0 || !for_us))) return;
            bool connectable = f.kind == radio_kind::adv_ind || directed;
            if (initiating != nullptr && connectable && same_address(f.sender_type, f.sender, initiating->peer)) {
                radio_frame req = frame_to(radio_kind::connect_ind, initiating->peer, initiating->link);
                req.interval = initiating->interval;
                req.length = 2;
                req.payload[0] = (uint8_t)initiating->timeout;
                req.payload[1] = (uint8_t)(initiating->timeout >> 8);
                radio_send_to(f.sender, req);
                return;
            }
            if (!scan.on || !window_open(now)) return;
            uint8_t type = f.kind == radio_kind::adv_ind        ? BT_GAP_ADV_TYPE_ADV_IND
                           : directed                           ? BT_GAP_ADV_TYPE_ADV_DIRECT_IND
                           : f.kind == radio_kind::adv_scan_ind ? BT_GAP_ADV_TYPE_ADV_SCAN_IND
                                                                : BT_GAP_ADV_TYPE_ADV_NONCONN_IND;
            bool scannable = f.kind == radio_kind::adv_ind || f.kind == radio_kind::adv_scan_ind;
            uint16_t props = (connectable ? BT_GAP_ADV_PROP_CONNECTABLE : 0)
                             | (scannable ? BT_GAP_ADV_PROP_SCANNABLE : 0) | (directed ? BT_GAP_ADV_PROP_DIRECTED : 0);
            uint64_t key = fnv1a(f.payload, f.length, fnv1a(&f.sender_type, 7, type));
            if (!scan.filter_duplicates || !seen_before(key)) report(f, type, props);
            // An active scanner asks for the scan response until it has had it.
            if (scan.active && scannable) {
                uint64_t answered = fnv1a(f.sender, 6, 0x5ca9 + f.sender_type);
                bool asked = false;
                for (size_t i = 0; scan.filter_duplicates && i < scan.seen_count; i++)
                    asked |= scan.seen[i] == answered;
                if (!asked) {
                    bt_addr_le_t to = {f.sender_type, {}};
                    memcpy(to.a.val, f.sender, 6);
                    radio_send_to(f.sender, frame_to(radio_kind::scan_req, to, 0));
                }
            }
            return;
        }
        case radio_kind::scan_req:
            if (adv.on && adv.scannable && for_us) {
                bt_addr_le_t to = {f.sender_type, {}};
                memcpy(to.a.val, f.sender, 6);
                radio_frame rsp = frame_to(radio_kind::scan_rsp, to, 0);
                rsp.flags = adv.connectable ? 1 : 0;
                rsp.length = (uint8_t)adv.response_len;
                memcpy(rsp.payload, adv.response, adv.response_len);
                radio_send_to(f.sender, rsp);
            }
            return;
        case radio_kind::scan_rsp: {
            if (!scan.on || !scan.active || !for_us || f.length > legacy_data_bytes) return;
            uint16_t props = BT_GAP_ADV_PROP_SCAN_RESPONSE | BT_GAP_ADV_PROP_SCANNABLE
                             | ((f.flags & 1) ? BT_GAP_ADV_PROP_CONNECTABLE : 0);
            uint64_t key = fnv1a(f.payload, f.length, fnv1a(&f.sender_type, 7, BT_GAP_ADV_TYPE_SCAN_RSP));
            if (scan.filter_duplicates) {
                seen_before(fnv1a(f.sender, 6, 0x5ca9 + f.sender_type));
                if (seen_before(key)) return;
            }
            report(f, BT_GAP_ADV_TYPE_SCAN_RSP, props);
            return;
        }
        case radio_kind::connect_ind: {
            if (!for_us || f.length != 2) return;
            if (bt_conn *c = conn_of_link(f)) {
                // The initiator did not hear the acknowledgement: say it again.
                radio_send_to(f.sender, frame_to(radio_kind::connect_ack, c->peer, c->link));
                return;
            }
            if (!adv.on || !adv.connectable) return;
            if (adv.directed && !same_address(f.sender_type, f.sender, adv.peer)) return;
            bt_conn *c = new_conn();
            if (c == nullptr) return;
            c->role = BT_CONN_ROLE_PERIPHERAL;
            c->peer.type = f.sender_type;
            memcpy(c->peer.a.val, f.sender, 6);
            c->link = f.link;
            c->interval = f.interval;
            c->timeout = (uint16_t)(f.payload[0] | f.payload[1] << 8);
            connection_up(c, now);
            adv.on = false;  // a connection ends connectable advertising
            queue_conn_event(event::kind::connected, c, 0);
            radio_send_to(f.sender, frame_to(radio_kind::connect_ack, c->peer, c->link));
            return;
        }
        case radio_kind::connect_ack:
            if (initiating != nullptr && for_us && f.link == initiating->link
                && same_address(f.sender_type, f.sender, initiating->peer)) {
                bt_conn *c = initiating;
                initiating = nullptr;
                connection_up(c, now);
                queue_conn_event(event::kind::connected, c, 0);
            }
            return;
        case radio_kind::keepalive:
            if (bt_conn *c = for_us ? conn_of_link(f) : nullptr) c->last_heard = now;
            return;
        case radio_kind::terminate:
            if (bt_conn *c = for_us ? conn_of_link(f) : nullptr) end_connection(c, f.flags);
            return;
    }
}

// bt_mutex held: what is due at `now`; answers the next time something is.
k_ticks_t run_due(k_ticks_t now) {
    k_ticks_t next = K_TICKS_FOREVER;
    auto consider = [&](k_ticks_t t) {
        if (next == K_TICKS_FOREVER || t < next) next = t;
    };
    if (adv.on) {
        if (now >= adv.next) {
            radio_kind kind = adv.directed      ? radio_kind::adv_direct_ind
                              : adv.connectable ? radio_kind::adv_ind
                              : adv.scannable   ? radio_kind::adv_scan_ind
                                                : radio_kind::adv_nonconn_ind;
            radio_frame f = adv.directed ? frame_to(kind, adv.peer, 0) : frame_of(kind);
            if (!adv.directed) {
                f.length = (uint8_t)adv.data_len;
                memcpy(f.payload, adv.data, adv.data_len);
            }
            radio_broadcast(f);
            // Each event comes a pseudo-random 0-10 ms after the interval (the advertising delay), so
            // advertisers do not stay in step.
            adv.next = now + adv.interval + (k_ticks_t)(next_random() % (10 * ticks_per_second / 1000 + 1));
        }
        consider(adv.next);
    }
    if (scan.on && scan.deadline != K_TICKS_FOREVER) {
        if (now >= scan.deadline) {
            scan.on = false;
            event e = {};
            e.what = event::kind::scan_timeout;
            pending.push_back(e);
        } else {
            consider(scan.deadline);
        }
    }
    for (bt_conn &c : conns) {
        if (!c.in_use) continue;
        if (c.state == BT_CONN_STATE_CONNECTING) {
            if (now >= c.create_deadline) {
                end_connection(&c, BT_HCI_ERR_UNKNOWN_CONN_ID);
            } else {
                consider(c.create_deadline);
            }
            continue;
        }
        if (c.state != BT_CONN_STATE_CONNECTED) continue;
        k_ticks_t supervision = units_to_ticks(c.timeout, 10000);
        if (now - c.last_heard > supervision) {
            end_connection(&c, BT_HCI_ERR_CONN_TIMEOUT);
            continue;
        }
        if (now >= c.next_keepalive) {
            radio_send_to(c.peer.a.val, frame_to(radio_kind::keepalive, c.peer, c.link));
            c.next_keepalive = now + units_to_ticks(c.interval, 1250);
        }
        consider(c.next_keepalive);
        consider(c.last_heard + supervision + 1);
    }
    return next;
}

void deliver(std::vector<event> &events) {
    for (event &e : events) {
        switch (e.what) {
            case event::kind::report: {
                net_buf_simple buf = {e.data, e.data_len, e.data_len};
                e.info.addr = &e.addr;
                pthread_mutex_lock(&bt_mutex);
                bool current = scan.on && scan.generation == e.scan_generation;
                bt_le_scan_cb_t *cb = scan.cb;
                pthread_mutex_unlock(&bt_mutex);
                // A report heard by a scan that has been stopped since is not delivered.
                if (!current) break;
                if (cb != nullptr) {
                    cb(&e.addr, e.info.rssi, e.info.adv_type, &buf);
                    buf = {e.data, e.data_len, e.data_len};
                }
                for (bt_le_scan_cb *c = scan_cbs; c != nullptr; c = c->next) {
                    if (c->recv != nullptr) c->recv(&e.info, &buf);
                    buf = {e.data, e.data_len, e.data_len};
                }
                break;
            }
            case event::kind::scan_timeout:
                for (bt_le_scan_cb *c = scan_cbs; c != nullptr; c = c->next) {
                    if (c->timeout != nullptr) c->timeout();
                }
                break;
            case event::kind::connected:
            case event::kind::disconnected: {
                // The new state shows and the callbacks run as one step for code that masks interrupts
                // (as the firmware does around its connection slot), taking the locks in its order.
                k_sched_lock();
                unsigned key = irq_lock();
                pthread_mutex_lock(&bt_mutex);
                e.conn->shown_state = e.shown;
                pthread_mutex_unlock(&bt_mutex);
                for (bt_conn_cb *c = conn_cbs; c != nullptr; c = c->next) {
                    if (e.what == event::kind::connected) {
                        if (c->connected != nullptr) c->connected(e.conn, e.code);
                    } else if (c->disconnected != nullptr) {
                        c->disconnected(e.conn, e.code);
                    }
                }
                irq_unlock(key);
                k_sched_unlock();
                break;
            }
        }
        if (e.conn != nullptr) {
            pthread_mutex_lock(&bt_mutex);
            release(e.conn);
            pthread_mutex_unlock(&bt_mutex);
        }
    }
    events.clear();
}

void *controller_thread(void *) {
    std::vector<event> events;
    pthread_mutex_lock(&bt_mutex);
    for (;;) {
        k_ticks_t now = k_uptime_ticks();
        // A bounded batch per round, so a flood of frames cannot hold back the callbacks and timers.
        radio_frame f;
        for (int i = 0; i < 64 && radio_receive(&f) == 1; i++) handle_frame(f, now);
        k_ticks_t next = run_due(now);
        events.swap(pending);
        pthread_mutex_unlock(&bt_mutex);
        deliver(events);
        int wait_ms = -1;
        if (next != K_TICKS_FOREVER) {
            k_ticks_t left = next - k_uptime_ticks();
            wait_ms = left <= 0 ? 0 : (int)((left * 1000 + ticks_per_second - 1) / ticks_per_second);
        }
        pollfd fds[2] = {{radio_fd(), POLLIN, 0}, {wake_pipe[0], POLLIN, 0}};
        if (poll(fds, 2, wait_ms) > 0 && (fds[1].revents & POLLIN)) {
            uint8_t drain[64];
            while (read(wake_pipe[0], drain, sizeof drain) > 0) {
            }
        }
        pthread_mutex_lock(&bt_mutex);
    }
    return nullptr;
}

void leave_medium() { radio_leave(); }

void choose_board_address() {
    uint8_t a[6];
    if (address_given) {
        memcpy(a, given_address, 6);
    } else if (kept_image) {
        // The same board (the same flash image) keeps its address from run to run.
        uint8_t id[8] = {};
        hwinfo_get_device_id(id, sizeof id);
        uint64_t h = fnv1a(id, sizeof id);
        memcpy(a, &h, 6);
    } else if (sys_csrand_get(a, sizeof a) != 0) {
        memset(a, 0x5a, sizeof a);
    }
    a[5] |= 0xc0;  // static random
    board_address.type = BT_ADDR_LE_RANDOM;
    memcpy(board_address.a.val, a, 6);
}

int check_adv_interval(uint32_t units) { return units >= 0x20 && units <= 0x4000 ? 0 : -EINVAL; }

// Appends elements as a legacy PDU's data (length, type, data each). -ENOMEM past 31 bytes.
int pack_elements(const bt_data *elements, size_t count, uint8_t *out, size_t *len) {
    size_t n = 0;
    for (size_t i = 0; i < count; i++) {
        if (n + 2 + elements[i].data_len > legacy_data_bytes) return -ENOMEM;
        out[n++] = (uint8_t)(elements[i].data_len + 1);
        out[n++] = elements[i].type;
        if (elements[i].data_len > 0) memcpy(out + n, elements[i].data, elements[i].data_len);
        n += elements[i].data_len;
    }
    *len = n;
    return 0;
}
}  // namespace

// ---- Host-side configuration ----

void sim_radio_configure(const char *dir, double distance, const uint8_t *address, bool image_is_kept) {
    medium_dir = dir;
    distance_m = distance;
    address_given = address != nullptr;
    if (address != nullptr) memcpy(given_address, address, 6);
    kept_image = image_is_kept;
}

// ---- Enabling, name, identities ----

int bt_enable(bt_ready_cb_t cb) {
    pthread_mutex_lock(&bt_mutex);
    if (ready) {
        pthread_mutex_unlock(&bt_mutex);
        return -RTOS_EALREADY;
    }
    choose_board_address();
    int rc = 0;
    if (medium_dir != nullptr) {
        rc = radio_join(medium_dir, board_address.a.val);
        rc = rc == 0 ? 0 : rc == -EADDRINUSE ? -RTOS_EADDRINUSE : -EIO;
    }
    if (rc == 0 && pipe2(wake_pipe, O_CLOEXEC | O_NONBLOCK) != 0) rc = -EIO;
    if (rc == 0) {
        identity = board_address;
        id_count = 1;
        random_state = (uint32_t)fnv1a(board_address.a.val, 6) | 1;
        pthread_t thread;
        pthread_attr_t attr;
        pthread_attr_init(&attr);
        pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
        if (pthread_create(&thread, &attr, controller_thread, nullptr) != 0) rc = -EIO;
        pthread_attr_destroy(&attr);
    }
    if (rc == 0) {
        ready = true;
        radio_on = true;
        sim_clock_add_wake_source(radio_is_on);
        sim_on_power_off(leave_medium);
    } else {
        radio_leave();
    }
    pthread_mutex_unlock(&bt_mutex);
    if (cb != nullptr) cb(rc);
    return rc;
}

bool bt_is_ready(void) {
    pthread_mutex_lock(&bt_mutex);
    bool r = ready;
    pthread_mutex_unlock(&bt_mutex);
    return r;
}

const char *bt_get_name(void) { return name; }

int bt_set_name(const char *new_name) {
    size_t len = strlen(new_name);
    if (len > CONFIG_BT_DEVICE_NAME_MAX) return -ENOMEM;
    pthread_mutex_lock(&bt_mutex);
    memcpy(name, new_name, len + 1);
    pthread_mutex_unlock(&bt_mutex);
    return 0;
}

void bt_id_get(bt_addr_le_t *addrs, size_t *count) {
    pthread_mutex_lock(&bt_mutex);
    size_t n = *count < id_count ? *count : id_count;
    if (n > 0) addrs[0] = identity;
    *count = id_count;
    pthread_mutex_unlock(&bt_mutex);
}

int bt_id_create(bt_addr_le_t *addr, uint8_t *irk) {
    if (irk != nullptr) return -EINVAL;
    pthread_mutex_lock(&bt_mutex);
    int rc = 0;
    bool any = addr == nullptr || bt_addr_le_cmp(addr, BT_ADDR_LE_ANY) == 0;
    if (!any && (addr->type != BT_ADDR_LE_RANDOM || !bt_addr_is_static(&addr->a))) {
        rc = -EINVAL;
    } else if (!any && id_count > 0 && bt_addr_le_cmp(addr, &identity) == 0) {
        rc = -RTOS_EALREADY;
    } else if (id_count >= CONFIG_BT_ID_MAX) {
        rc = -ENOMEM;
    } else {
        if (board_address.type != BT_ADDR_LE_RANDOM) choose_board_address();
        identity = any ? board_address : *addr;
        if (any && addr != nullptr) *addr = identity;
        id_count = 1;
    }
    pthread_mutex_unlock(&bt_mutex);
    return rc;
}

// ---- Advertising ----

int bt_le_adv_start(const bt_le_adv_param *param, const bt_data *ad, size_t ad_len, const bt_data *sd, size_t sd_len) {
    if (param == nullptr || check_adv_interval(param->interval_min) != 0 || check_adv_interval(param->interval_max) != 0
        || param->interval_min > param->interval_max) {
        return -EINVAL;
    }
    bool connectable = (param->options & BT_LE_ADV_OPT_CONNECTABLE) != 0;
    bool scannable = connectable || (param->options & BT_LE_ADV_OPT_SCANNABLE) != 0;
    if (param->peer != nullptr && !connectable) return -EINVAL;
    if (sd_len > 0 && !scannable) return -EINVAL;
    pthread_mutex_lock(&bt_mutex);
    int rc = 0;
    if (!ready) {
        rc = -EAGAIN;
    } else if (adv.on) {
        rc = -RTOS_EALREADY;
    } else {
        advertising_state next;
        rc = pack_elements(ad, ad_len, next.data, &next.data_len);
        if (rc == 0) rc = pack_elements(sd, sd_len, next.response, &next.response_len);
        if (rc == 0) {
            next.on = true;
            next.connectable = connectable;
            next.scannable = scannable && param->peer == nullptr;
            next.directed = param->peer != nullptr;
            if (next.directed) next.peer = *param->peer;
            next.interval = units_to_ticks(param->interval_min, 625);
            next.next = k_uptime_ticks();
            adv = next;
        }
    }
    pthread_mutex_unlock(&bt_mutex);
    if (rc == 0) wake_thread();
    return rc;
}

int bt_le_adv_stop(void) {
    pthread_mutex_lock(&bt_mutex);
    adv.on = false;
    pthread_mutex_unlock(&bt_mutex);
    return 0;
}

// ---- Scanning ----

int bt_le_scan_cb_register(bt_le_scan_cb *cb) {
    pthread_mutex_lock(&bt_mutex);
    int rc = 0;
    for (bt_le_scan_cb *c = scan_cbs; c != nullptr; c = c->next) {
        if (c == cb) rc = -EEXIST;
    }
    if (rc == 0) {
        cb->next = scan_cbs;
        scan_cbs = cb;
    }
    pthread_mutex_unlock(&bt_mutex);
    return rc;
}

int bt_le_scan_start(const bt_le_scan_param *param, bt_le_scan_cb_t cb) {
    if (param == nullptr || param->type > BT_LE_SCAN_TYPE_ACTIVE || param->interval < 4 || param->window < 4
        || param->window > param->interval) {
        return -EINVAL;
    }
    pthread_mutex_lock(&bt_mutex);
    int rc = 0;
    if (!ready) {
        rc = -EAGAIN;
    } else if (scan.on || initiating != nullptr) {
        rc = -RTOS_EALREADY;
    } else {
        scan.on = true;
        scan.active = param->type == BT_LE_SCAN_TYPE_ACTIVE;
        scan.filter_duplicates = (param->options & BT_LE_SCAN_OPT_FILTER_DUPLICATE) != 0;
        scan.start = k_uptime_ticks();
        scan.interval = units_to_ticks(param->interval, 625);
        scan.window = units_to_ticks(param->window, 625);
        scan.deadline = param->timeout == 0 ? K_TICKS_FOREVER : scan.start + units_to_ticks(param->timeout, 10000);
        scan.cb = cb;
        scan.generation++;
        scan.seen_count = 0;
        scan.seen_next = 0;
    }
    pthread_mutex_unlock(&bt_mutex);
    if (rc == 0) wake_thread();
    return rc;
}

int bt_le_scan_stop(void) {
    pthread_mutex_lock(&bt_mutex);
    int rc = scan.on ? 0 : -RTOS_EALREADY;
    scan.on = false;
    pthread_mutex_unlock(&bt_mutex);
    return rc;
}

// ---- Connections ----

int bt_conn_le_create(const bt_addr_le_t *peer, const bt_conn_le_create_param *create_param,
    const bt_le_conn_param *conn_param, bt_conn **conn) {
    if (peer == nullptr || create_param == nullptr || conn_param == nullptr || conn == nullptr
        || conn_param->interval_min < 6 || conn_param->interval_max > 3200
        || conn_param->interval_min > conn_param->interval_max || conn_param->timeout < 10 || conn_param->timeout > 3200
        || create_param->interval < 4 || create_param->window < 4 || create_param->window > create_param->interval) {
        return -EINVAL;
    }
    pthread_mutex_lock(&bt_mutex);
    int rc = 0;
    bt_conn *c = nullptr;
    if (!ready) {
        rc = -EAGAIN;
    } else if (initiating != nullptr) {
        rc = -RTOS_EALREADY;
    } else if (scan.on) {
        rc = -EAGAIN;
    } else if ((c = new_conn()) == nullptr) {
        rc = -ENOMEM;
    } else {
        k_ticks_t now = k_uptime_ticks();
        c->state = c->shown_state = BT_CONN_STATE_CONNECTING;
        c->role = BT_CONN_ROLE_CENTRAL;
        c->peer = *peer;
        uint32_t link = 0;
        while (link == 0 && sys_csrand_get(&link, sizeof link) == 0) {
        }
        c->link = link;
        c->interval = conn_param->interval_min;
        c->latency = conn_param->latency;
        c->timeout = conn_param->timeout;
        k_ticks_t wait = create_param->timeout == 0 ? CONFIG_BT_CREATE_CONN_TIMEOUT * ticks_per_second
                                                    : units_to_ticks(create_param->timeout, 10000);
        c->create_deadline = now + wait;
        initiating = c;
        hold(c);  // the caller's
        *conn = c;
    }
    pthread_mutex_unlock(&bt_mutex);
    if (rc == 0) wake_thread();
    return rc;
}

int bt_conn_get_info(const bt_conn *conn, bt_conn_info *info) {
    if (conn == nullptr || info == nullptr) return -EINVAL;
    pthread_mutex_lock(&bt_mutex);
    *info = {};
    info->type = BT_CONN_TYPE_LE;
    info->role = conn->role;
    info->le.src = &identity;
    info->le.local = &identity;
    info->le.dst = &conn->peer;
    info->le.remote = &conn->peer;
    info->le.interval = conn->interval;
    info->le.latency = conn->latency;
    info->le.timeout = conn->timeout;
    info->state = conn->shown_state;
    pthread_mutex_unlock(&bt_mutex);
    return 0;
}

const bt_addr_le_t *bt_conn_get_dst(const bt_conn *conn) { return conn != nullptr ? &conn->peer : nullptr; }

bt_conn *bt_conn_ref(bt_conn *conn) {
    pthread_mutex_lock(&bt_mutex);
    hold(conn);
    pthread_mutex_unlock(&bt_mutex);
    return conn;
}

void bt_conn_unref(bt_conn *conn) {
    if (conn == nullptr) return;
    pthread_mutex_lock(&bt_mutex);
    release(conn);
    pthread_mutex_unlock(&bt_mutex);
}

int bt_conn_disconnect(bt_conn *conn, uint8_t reason) {
    if (conn == nullptr) return -EINVAL;
    pthread_mutex_lock(&bt_mutex);
    int rc = 0;
    if (conn->state == BT_CONN_STATE_CONNECTING) {
        end_connection(conn, BT_HCI_ERR_UNKNOWN_CONN_ID);
    } else if (conn->state == BT_CONN_STATE_CONNECTED) {
        radio_frame f = frame_to(radio_kind::terminate, conn->peer, conn->link);
        f.flags = reason;
        radio_send_to(conn->peer.a.val, f);
        end_connection(conn, BT_HCI_ERR_LOCALHOST_TERM_CONN);
        // The caller's own disconnection shows at once; the callback follows.
        conn->shown_state = BT_CONN_STATE_DISCONNECTING;
    } else {
        rc = -RTOS_ENOTCONN;
    }
    pthread_mutex_unlock(&bt_mutex);
    if (rc == 0) wake_thread();
    return rc;
}

int bt_conn_cb_register(bt_conn_cb *cb) {
    pthread_mutex_lock(&bt_mutex);
    int rc = 0;
    for (bt_conn_cb *c = conn_cbs; c != nullptr; c = c->next) {
        if (c == cb) rc = -EEXIST;
    }
    if (rc == 0) {
        cb->next = conn_cbs;
        conn_cbs = cb;
    }
    pthread_mutex_unlock(&bt_mutex);
    return rc;
}

uint16_t bt_gatt_get_mtu(bt_conn *conn) { return conn != nullptr ? 23 : 0; }

// ---- Raw HCI commands ----

net_buf *bt_hci_cmd_alloc(k_timeout_t) {
    pthread_mutex_lock(&bt_mutex);
    net_buf *buf = nullptr;
    for (net_buf &b : cmd_pool) {
        if (!b.in_use) {
            buf = &b;
            break;
        }
    }
    if (buf != nullptr) {
        buf->in_use = true;
        buf->data = buf->storage;
        buf->len = 0;
        buf->size = sizeof buf->storage;
    }
    pthread_mutex_unlock(&bt_mutex);
    return buf;
}

void *net_buf_add(net_buf *buf, size_t len) {
    // A command that outgrows its buffer is a firmware bug, as on the board.
    if (buf->len + len > buf->size) abort();
    void *at = buf->data + buf->len;
    buf->len = (uint16_t)(buf->len + len);
    return at;
}

uint8_t *net_buf_add_u8(net_buf *buf, uint8_t value) {
    uint8_t *at = (uint8_t *)net_buf_add(buf, 1);
    *at = value;
    return at;
}

void net_buf_add_le16(net_buf *buf, uint16_t value) {
    uint8_t *at = (uint8_t *)net_buf_add(buf, 2);
    at[0] = (uint8_t)value;
    at[1] = (uint8_t)(value >> 8);
}

void net_buf_unref(net_buf *buf) {
    if (buf == nullptr) return;
    pthread_mutex_lock(&bt_mutex);
    buf->in_use = false;
    pthread_mutex_unlock(&bt_mutex);
}

int bt_hci_cmd_send_sync(uint16_t opcode, net_buf *buf, net_buf **rsp) {
    if (rsp != nullptr) *rsp = nullptr;
    if (buf == nullptr) return -EINVAL;
    pthread_mutex_lock(&bt_mutex);
    int rc = 0;
    uint8_t status = 0x01;  // unknown command
    int8_t selected = 0;
    uint8_t params[4] = {};
    if (!ready) {
        rc = -EAGAIN;
    } else if (opcode == BT_HCI_OP_VS_WRITE_TX_POWER_LEVEL) {
        status = 0x12;  // invalid parameters
        if (buf->len == 4) {
            memcpy(params, buf->data, 4);
            if (params[0] == BT_HCI_VS_LL_HANDLE_TYPE_ADV && params[1] == 0 && params[2] == 0) {
                // The radio's range: -40 dBm up to +8 dBm; a request outside it gets the nearest end.
                int want = (int8_t)params[3];
                selected = (int8_t)(want < -40 ? -40 : want > 8 ? 8 : want);
                adv_tx_power = selected;
                status = 0;
            }
        }
    }
    buf->in_use = false;
    pthread_mutex_unlock(&bt_mutex);
    if (rc != 0) return rc;
    if (status != 0) return -EIO;
    if (rsp != nullptr) {
        net_buf *r = bt_hci_cmd_alloc(K_NO_WAIT);
        if (r != nullptr) {
            net_buf_add_u8(r, status);
            memcpy(net_buf_add(r, 3), params, 3);
            net_buf_add_u8(r, (uint8_t)selected);
        }
        *rsp = r;
    }
    return 0;
}
