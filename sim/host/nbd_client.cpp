// The NBD client: handshake with NBD_OPT_GO, then simple requests, one outstanding at a time.
#include "sim/host/nbd_client.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <string.h>
#include <time.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/un.h>
#include <unistd.h>

#include "sim/rtos/nbd_wire.h"

namespace {
using namespace nbd_wire;

// Option replies longer than this are no reply a server sends; the connection is given up.
constexpr uint32_t max_reply_length = 65536;
// How long the connection and the handshake may take, and then each request.
constexpr int handshake_seconds = 5;
constexpr int request_seconds = 20;
// Error replies have the top bit of their type set.
constexpr uint32_t REP_ERROR_BIT = 0x80000000u;

int give_up(nbd_client *c, std::string *why, const char *what) {
    if (why != nullptr) *why = what;
    if (c->fd >= 0) close(c->fd);
    c->fd = -1;
    return -EPROTO;
}

void set_timeout(int fd, int seconds) {
    timeval wait = {seconds, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
    setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &wait, sizeof wait);
}

// Connects within `seconds`. A Unix socket whose listen queue is full refuses a non-blocking connect
// (EAGAIN) instead of making it wait, so that is tried again until the time is up.
int connect_within(int fd, const sockaddr_un &addr, int seconds) {
    int flags = fcntl(fd, F_GETFL);
    fcntl(fd, F_SETFL, flags | O_NONBLOCK);
    timespec start;
    clock_gettime(CLOCK_MONOTONIC, &start);
    int rc;
    for (;;) {
        rc = connect(fd, (const sockaddr *)&addr, sizeof addr) == 0 ? 0 : -errno;
        if (rc == -EINPROGRESS) {
            pollfd p = {fd, POLLOUT, 0};
            socklen_t len = sizeof rc;
            rc = poll(&p, 1, seconds * 1000) == 1 && getsockopt(fd, SOL_SOCKET, SO_ERROR, &rc, &len) == 0 ? -rc
                                                                                                          : -ETIMEDOUT;
            break;
        }
        if (rc != -EAGAIN && rc != -EINTR) break;
        timespec now;
        clock_gettime(CLOCK_MONOTONIC, &now);
        if (now.tv_sec - start.tv_sec >= seconds) {
            rc = -ETIMEDOUT;
            break;
        }
        usleep(20000);
    }
    fcntl(fd, F_SETFL, flags);
    return rc;
}

// One request and its simple reply. `out` receives `len` bytes for a read; `data` is sent for a write.
int request(nbd_client *c, uint16_t type, uint64_t offset, uint32_t len, const void *data, void *out) {
    if (c->fd < 0) return -ENOTCONN;
    uint8_t head[28];
    big_endian w{head};
    uint64_t cookie = c->next_cookie++;
    w.u32(REQUEST_MAGIC);
    w.u16(0);
    w.u16(type);
    w.u64(cookie);
    w.u64(offset);
    w.u32(len);
    if (!write_full(c->fd, head, sizeof head) || (data != nullptr && !write_full(c->fd, data, len))) {
        give_up(c, nullptr, nullptr);
        return -EPIPE;
    }
    uint8_t reply[16];
    if (!read_full(c->fd, reply, sizeof reply) || get32(reply) != SIMPLE_REPLY_MAGIC || get64(reply + 8) != cookie) {
        give_up(c, nullptr, nullptr);
        return -EPROTO;
    }
    uint32_t error = get32(reply + 4);
    if (error == 0 && out != nullptr && !read_full(c->fd, out, len)) {
        give_up(c, nullptr, nullptr);
        return -EPROTO;
    }
    return (int)error;
}
}  // namespace

int nbd_client_open(nbd_client *c, const char *path, const char *name, std::string *why) {
    sockaddr_un addr = {};
    addr.sun_family = AF_UNIX;
    if (strlen(path) >= sizeof addr.sun_path) {
        *why = "socket path too long";
        return -ENAMETOOLONG;
    }
    strcpy(addr.sun_path, path);
    c->fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    int rc = c->fd < 0 ? -errno : connect_within(c->fd, addr, handshake_seconds);
    if (rc != 0) {
        *why = strerror(-rc);
        if (c->fd >= 0) close(c->fd);
        c->fd = -1;
        return rc;
    }
    set_timeout(c->fd, handshake_seconds);
    uint8_t greeting[18];
    if (!read_full(c->fd, greeting, sizeof greeting)) return give_up(c, why, "no greeting from the server");
    uint16_t hflags = get16(greeting + 16);
    if (get64(greeting) != NBDMAGIC || get64(greeting + 8) != IHAVEOPT || !(hflags & FLAG_FIXED_NEWSTYLE)) {
        return give_up(c, why, "not a fixed-newstyle NBD server");
    }
    uint8_t cflags[4];
    big_endian{cflags}.u32(FLAG_C_FIXED_NEWSTYLE | ((hflags & FLAG_NO_ZEROES) ? FLAG_C_NO_ZEROES : 0));
    if (!write_full(c->fd, cflags, sizeof cflags)) return give_up(c, why, "the server closed the connection");

    // NBD_OPT_GO for the export, asking for no information beyond what every reply carries.
    uint32_t name_len = (uint32_t)strlen(name);
    std::string opt(16 + 4 + name_len + 2, '\0');
    big_endian w{(uint8_t *)opt.data()};
    w.u64(IHAVEOPT);
    w.u32(OPT_GO);
    w.u32(4 + name_len + 2);
    w.u32(name_len);
    memcpy(w.p, name, name_len);
    w.p += name_len;
    w.u16(0);
    if (!write_full(c->fd, opt.data(), opt.size())) return give_up(c, why, "the server closed the connection");
    bool have_export = false;
    for (;;) {
        uint8_t head[20];
        if (!read_full(c->fd, head, sizeof head)) return give_up(c, why, "the server closed the connection");
        uint32_t type = get32(head + 12), len = get32(head + 16);
        if (get64(head) != OPT_REPLY_MAGIC || get32(head + 8) != OPT_GO || len > max_reply_length) {
            return give_up(c, why, "malformed option reply");
        }
        std::string data(len, '\0');
        if (len > 0 && !read_full(c->fd, data.data(), len)) return give_up(c, why, "the server closed the connection");
        if (type & REP_ERROR_BIT) {
            std::string message = len > 0 ? data : "the server refused the export";
            return give_up(c, why, message.c_str());
        }
        if (type == REP_INFO && len >= 12 && get16((const uint8_t *)data.data()) == INFO_EXPORT) {
            c->size = get64((const uint8_t *)data.data() + 2);
            c->flags = get16((const uint8_t *)data.data() + 10);
            have_export = true;
        } else if (type == REP_ACK) {
            if (!have_export) return give_up(c, why, "the server did not describe the export");
            set_timeout(c->fd, request_seconds);
            return 0;
        }
        // Other information replies are not needed here.
    }
}

bool nbd_client_read_only(const nbd_client *c) { return (c->flags & TFLAG_READ_ONLY) != 0; }

int nbd_client_read(nbd_client *c, void *buf, uint64_t offset, uint32_t len) {
    return request(c, CMD_READ, offset, len, nullptr, buf);
}

int nbd_client_write(nbd_client *c, const void *buf, uint64_t offset, uint32_t len) {
    return request(c, CMD_WRITE, offset, len, buf, nullptr);
}

int nbd_client_flush(nbd_client *c) { return request(c, CMD_FLUSH, 0, 0, nullptr, nullptr); }

void nbd_client_close(nbd_client *c) {
    if (c->fd < 0) return;
    uint8_t head[28];
    big_endian w{head};
    w.u32(REQUEST_MAGIC);
    w.u16(0);
    w.u16(CMD_DISC);
    w.u64(c->next_cookie++);
    w.u64(0);
    w.u32(0);
    write_full(c->fd, head, sizeof head);
    // The server answers DISC by closing its end once earlier requests are done: wait for that.
    uint8_t byte;
    while (recv(c->fd, &byte, 1, 0) > 0) {
    }
    close(c->fd);
    c->fd = -1;
}
