// The NBD server: handshake, option haggling and the transmission phase.
#include "sim/rtos/nbd_server.h"
#include "sim/rtos/unix_socket.h"
#include "sim/rtos/nbd_wire.h"

#include <errno.h>
#include <poll.h>
#include <pthread.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/un.h>
#include <time.h>
#include <unistd.h>

namespace {
using namespace nbd_wire;

// Option data longer than this is not a request any client makes; the connection is dropped.
constexpr uint32_t max_option_length = 65536;

// The export serves one host at a time. Others that connect meanwhile are answered at once: an error reply
// to the option that selects the export, with this text, then the connection is closed. Such a host gets
// a few seconds and a few options to get that far, so none holds up the next.
const char busy_text[] = "the drive is in use by another host";
constexpr int refused_host_seconds = 2;
constexpr int refused_host_options = 16;

struct session {
    int fd;
    const nbd_export *exp;
    bool no_zeroes = false;
    // The export as opened for transmission.
    uint32_t sector_size = 512;
    uint64_t sectors = 0;
    uint64_t size = 0;
    bool read_only = false;
    uint8_t *scratch = nullptr;  // one sector, for partial sectors
    bool busy = false;           // another host holds the export: this one is refused
    timespec refused_at = {};    // when a refused host connected

    // The header is 8 + 4 + 4 + 4 = 20 bytes, followed by the data. False means the socket failed,
    // and callers pass that on to end the connection.
    bool option_reply(uint32_t option, uint32_t type, const void *data, uint32_t len) {
        uint8_t head[20];
        big_endian w{head};
        w.u64(OPT_REPLY_MAGIC);
        w.u32(option);
        w.u32(type);
        w.u32(len);
        return write_full(fd, head, sizeof head) && (len == 0 || write_full(fd, data, len));
    }
    // Answers true once the error has been sent, so a refused option leaves the connection open
    // for the client to try another. A null message sends no text.
    bool option_error(uint32_t option, uint32_t type, const char *message) {
        return option_reply(option, type, message, message != nullptr ? (uint32_t)strlen(message) : 0);
    }

    // An empty name selects the one export there is. The client's name has no terminating zero, so
    // the lengths are compared before the bytes.
    bool name_matches(const char *name, uint32_t len) {
        return len == 0 || (strlen(exp->name) == len && memcmp(exp->name, name, len) == 0);
    }

    bool open_export(const char **why) {
        bool ro = false;
        uint32_t ss = 0;
        uint64_t count = 0;
        *why = nullptr;
        if (busy) {
            *why = busy_text;
            return false;
        }
        if (!exp->open(exp->ctx, &ss, &count, &ro, why)) return false;
        if (ss < 512 || (ss & (ss - 1)) != 0 || ss > 65536) {
            *why = "the disk's sector size is not usable";
            return false;
        }
        sector_size = ss;
        sectors = count;
        size = count * ss;
        read_only = ro;
        free(scratch);
        scratch = (uint8_t *)malloc(ss);
        return scratch != nullptr;
    }

    uint16_t transmission_flags() const {
        return TFLAG_HAS_FLAGS | TFLAG_SEND_FLUSH | TFLAG_SEND_FUA | (read_only ? TFLAG_READ_ONLY : 0);
    }

    // NBD_OPT_INFO and NBD_OPT_GO. Answers false when the connection must end; *go is set when
    // transmission starts.
    bool info_or_go(uint32_t option, const uint8_t *data, uint32_t len, bool *go) {
        if (len < 6) return option_error(option, REP_ERR_INVALID, "option data too short");
        uint32_t name_len = get32(data);
        if (name_len > len - 6) return option_error(option, REP_ERR_INVALID, "name length beyond the option");
        const char *name = (const char *)data + 4;
        uint16_t n = get16(data + 4 + name_len);
        if (len != 4 + name_len + 2 + 2u * n) return option_error(option, REP_ERR_INVALID, "bad request list");
        if (!name_matches(name, name_len)) return option_error(option, REP_ERR_UNKNOWN, "no export of that name");
        const char *why;
        if (!open_export(&why)) {
            // One host at a time is the server's policy; an export that cannot be opened is not available.
            return option_error(
                option, busy ? REP_ERR_POLICY : REP_ERR_UNKNOWN, why != nullptr ? why : "export not available");
        }
        bool want_name = false, want_description = false;
        for (uint16_t i = 0; i < n; i++) {
            uint16_t req = get16(data + 4 + name_len + 2 + 2 * i);
            want_name |= req == INFO_NAME;
            want_description |= req == INFO_DESCRIPTION;
        }
        uint8_t info[14];
        big_endian w{info};
        w.u16(INFO_EXPORT);
        w.u64(size);
        w.u16(transmission_flags());
        if (!option_reply(option, REP_INFO, info, 12)) return false;
        w = big_endian{info};
        // Any alignment works (partial sectors are read, patched and written back); whole sectors are best.
        w.u16(INFO_BLOCK_SIZE);
        w.u32(1);
        w.u32(sector_size > 4096 ? sector_size : 4096);
        w.u32(NBD_MAX_PAYLOAD);
        if (!option_reply(option, REP_INFO, info, 14)) return false;
        if (want_name && !info_text(option, INFO_NAME, exp->name)) return false;
        if (want_description && exp->description != nullptr && !info_text(option, INFO_DESCRIPTION, exp->description)) {
            return false;
        }
        if (!option_reply(option, REP_ACK, nullptr, 0)) return false;
        *go = option == OPT_GO;
        return true;
    }

    bool info_text(uint32_t option, uint16_t type, const char *text) {
        size_t n = strlen(text);
        uint8_t buf[2 + 256];
        // Text beyond 256 bytes is cut to fit the buffer, which also holds the 2-byte type in
        // front.
        if (n > 256) n = 256;
        buf[0] = type >> 8;
        buf[1] = (uint8_t)type;
        memcpy(buf + 2, text, n);
        return option_reply(option, REP_INFO, buf, (uint32_t)(2 + n));
    }

    bool refused_too_long() const {
        timespec now;
        clock_gettime(CLOCK_MONOTONIC, &now);
        return now.tv_sec - refused_at.tv_sec >= refused_host_seconds;
    }

    // Option haggling. Answers true when transmission starts.
    bool handshake() {
        uint8_t hello[18];
        big_endian w{hello};
        w.u64(NBDMAGIC);
        w.u64(IHAVEOPT);
        w.u16(FLAG_FIXED_NEWSTYLE | FLAG_NO_ZEROES);
        if (!write_full(fd, hello, sizeof hello)) return false;
        uint8_t cflags[4];
        if (!read_full(fd, cflags, 4)) return false;
        uint32_t client_flags = get32(cflags);
        if (client_flags & ~(FLAG_C_FIXED_NEWSTYLE | FLAG_C_NO_ZEROES)) return false;
        no_zeroes = client_flags & FLAG_C_NO_ZEROES;
        for (int options = 0;; options++) {
            if (busy && (options == refused_host_options || refused_too_long())) return false;
            uint8_t head[16];
            if (!read_full(fd, head, sizeof head)) return false;
            if (get64(head) != IHAVEOPT) return false;
            uint32_t option = get32(head + 8), len = get32(head + 12);
            if (len > max_option_length) return false;
            uint8_t *data = (uint8_t *)malloc(len + 1);
            if (data == nullptr || !read_full(fd, data, len)) {
                free(data);
                return false;
            }
            bool ok = true, go = false;
            switch (option) {
                case OPT_EXPORT_NAME: {
                    const char *why;
                    ok = name_matches((const char *)data, len) && open_export(&why);
                    if (ok) {
                        uint8_t reply[10 + 124] = {};
                        big_endian r{reply};
                        r.u64(size);
                        r.u16(transmission_flags());
                        ok = write_full(fd, reply, no_zeroes ? 10 : sizeof reply);
                    }
                    go = ok;
                    break;
                }
                case OPT_ABORT:
                    option_reply(option, REP_ACK, nullptr, 0);
                    ok = false;
                    break;
                case OPT_LIST:
                    if (len != 0) {
                        ok = option_error(option, REP_ERR_INVALID, "LIST takes no data");
                    } else {
                        size_t n = strlen(exp->name);
                        uint8_t *entry = (uint8_t *)malloc(4 + n);
                        ok = entry != nullptr;
                        if (ok) {
                            big_endian e{entry};
                            e.u32((uint32_t)n);
                            memcpy(entry + 4, exp->name, n);
                            ok = option_reply(option, REP_SERVER, entry, (uint32_t)(4 + n))
                                 && option_reply(option, REP_ACK, nullptr, 0);
                            free(entry);
                        }
                    }
                    break;
                case OPT_INFO:
                case OPT_GO:
                    ok = info_or_go(option, data, len, &go);
                    break;
                default:
                    ok = option_error(option, REP_ERR_UNSUP, nullptr);
                    break;
            }
            free(data);
            if (!ok) return false;
            if (go) return true;
        }
    }

    // Data follows only when error is 0, so a failed read can pass its buffer, even a null one,
    // without it being sent. The cookie goes back unchanged for the client to match the reply to
    // its request.
    bool simple_reply(uint32_t error, uint64_t cookie, const void *data, size_t len) {
        uint8_t head[16];
        big_endian w{head};
        w.u32(SIMPLE_REPLY_MAGIC);
        w.u32(error);
        w.u64(cookie);
        return write_full(fd, head, sizeof head) && (error != 0 || len == 0 || write_full(fd, data, len));
    }

    // Reads or writes bytes [offset, offset + len) of the export: whole sectors directly, partial ones
    // through the scratch sector (read, patched for a write, written back). 0 or an NBD error.
    int transfer(uint8_t *buf, uint64_t offset, uint32_t len, bool writing) {
        while (len > 0) {
            uint64_t sector = offset / sector_size;
            uint32_t within = (uint32_t)(offset % sector_size);
            // With 512-byte sectors, 1100 bytes at offset 1000 take three rounds: 24 bytes at the
            // end of sector 1, sectors 2 and 3 directly, then 52 bytes at the start of sector 4.
            if (within != 0 || len < sector_size) {
                // A partial write needs this read too: the disk takes whole sectors, and the bytes
                // around the patch must go back as they were.
                int rc = exp->read(exp->ctx, scratch, sector, 1);
                if (rc != 0) return rc;
                uint32_t n = sector_size - within < len ? sector_size - within : len;
                if (writing) {
                    memcpy(scratch + within, buf, n);
                    rc = exp->write(exp->ctx, scratch, sector, 1);
                    if (rc != 0) return rc;
                } else {
                    memcpy(buf, scratch + within, n);
                }
                buf += n;
                offset += n;
                len -= n;
                continue;
            }
            uint32_t whole = len / sector_size;
            int rc = writing ? exp->write(exp->ctx, buf, sector, whole) : exp->read(exp->ctx, buf, sector, whole);
            if (rc != 0) return rc;
            buf += (size_t)whole * sector_size;
            offset += (uint64_t)whole * sector_size;
            len -= whole * sector_size;
        }
        return 0;
    }

    // Subtracts only after offset is known to be within size, so nothing wraps. An empty request
    // at the very end is in range.
    bool in_range(uint64_t offset, uint32_t len) const { return offset <= size && len <= size - offset; }

    // A request that can be refused gets an error reply and the loop goes on. It returns, ending
    // the connection, on a socket failure, a wrong magic number, a disconnect, or a write whose
    // payload cannot be taken in.
    void transmission() {
        for (;;) {
            // The fixed header is 4 + 2 + 2 + 8 + 8 + 4 = 28 bytes.
            uint8_t req[28];
            if (!read_full(fd, req, sizeof req)) return;
            if (get32(req) != REQUEST_MAGIC) return;
            uint16_t flags = get16(req + 4), type = get16(req + 6);
            uint64_t cookie = get64(req + 8), offset = get64(req + 16);
            uint32_t len = get32(req + 24);
            bool bad_flags = (flags & ~CMD_FLAG_FUA) != 0;
            switch (type) {
                case CMD_READ: {
                    if (bad_flags || len > NBD_MAX_PAYLOAD || !in_range(offset, len)) {
                        if (!simple_reply(E_INVAL, cookie, nullptr, 0)) return;
                        break;
                    }
                    uint8_t *buf = (uint8_t *)malloc(len > 0 ? len : 1);
                    // A read has no payload waiting on the socket, so running out of memory can be
                    // answered with an error and the connection kept.
                    int rc = buf == nullptr ? (int)E_NOMEM : transfer(buf, offset, len, false);
                    bool ok = simple_reply((uint32_t)rc, cookie, buf, len);
                    free(buf);
                    if (!ok) return;
                    break;
                }
                case CMD_WRITE: {
                    // The payload follows the request whatever the outcome; one too large to take ends the connection.
                    if (len > NBD_MAX_PAYLOAD) return;
                    uint8_t *buf = (uint8_t *)malloc(len > 0 ? len : 1);
                    // Without a buffer the payload would stay in the stream and be taken for the
                    // next request, so the connection ends here instead of sending an error.
                    if (buf == nullptr || !read_full(fd, buf, len)) {
                        free(buf);
                        return;
                    }
                    int rc;
                    // These checks wait until the payload has been read, so that after a refusal
                    // the stream stands at the next request.
                    if (bad_flags) {
                        rc = E_INVAL;
                    } else if (read_only) {
                        rc = E_PERM;
                    } else if (!in_range(offset, len)) {
                        rc = E_NOSPC;
                    } else {
                        rc = transfer(buf, offset, len, true);
                    }
                    free(buf);
                    if (!simple_reply((uint32_t)rc, cookie, nullptr, 0)) return;
                    break;
                }
                case CMD_DISC:
                    return;
                case CMD_FLUSH: {
                    int rc = bad_flags ? (int)E_INVAL : exp->flush(exp->ctx);
                    if (!simple_reply((uint32_t)rc, cookie, nullptr, 0)) return;
                    break;
                }
                default:
                    // Commands not offered (trim, write zeroes, cache, block status) carry no payload.
                    if (!simple_reply(E_INVAL, cookie, nullptr, 0)) return;
                    break;
            }
        }
    }
};

// The listening sockets being served. A slot is in use from nbd_listen_unix until nbd_serve_forever returns.
// The acceptor thread of each takes every connection at once: the first while none is served is handed to
// the serving thread, the others are refused, so none waits in the listen queue.
pthread_mutex_t servers_mutex = PTHREAD_MUTEX_INITIALIZER;
struct active_server {
    bool in_use;
    int listen_fd;
    const nbd_export *exp;
    int conn_fd;    // the host being served, or -1 (guarded by servers_mutex, as all fields)
    int handed_fd;  // accepted and waiting for the serving thread, or -1
    bool stopping;
    pthread_cond_t changed;  // conn_fd, handed_fd or stopping changed
};
constexpr int max_servers = 4;
active_server servers[max_servers];

active_server *find_server(int listen_fd) {
    for (active_server &srv : servers) {
        if (srv.in_use && srv.listen_fd == listen_fd) return &srv;
    }
    return nullptr;
}

void refuse(int fd, const nbd_export *exp) {
    timeval wait = {refused_host_seconds, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
    setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &wait, sizeof wait);
    session s{fd, exp};
    s.busy = true;
    clock_gettime(CLOCK_MONOTONIC, &s.refused_at);
    s.handshake();
    free(s.scratch);
}

// Whether the host on `fd` has hung up (its end closed).
bool host_has_left(int fd) {
    pollfd p = {fd, POLLRDHUP, 0};
    return poll(&p, 1, 0) == 1 && (p.revents & (POLLRDHUP | POLLHUP | POLLERR));
}

// A served host that has hung up is gone once the serving thread notices: wait for that, briefly, rather
// than refuse the host that comes next. servers_mutex held.
void wait_while_the_host_leaves(active_server *srv) {
    timespec deadline;
    clock_gettime(CLOCK_MONOTONIC, &deadline);
    deadline.tv_sec += 1;
    while (srv->conn_fd >= 0 && !srv->stopping && host_has_left(srv->conn_fd)) {
        if (pthread_cond_timedwait(&srv->changed, &servers_mutex, &deadline) == ETIMEDOUT) break;
    }
}

void *acceptor(void *arg) {
    active_server *srv = (active_server *)arg;
    for (;;) {
        int fd = accept4(srv->listen_fd, nullptr, nullptr, SOCK_CLOEXEC);
        int err = errno;
        pthread_mutex_lock(&servers_mutex);
        bool stop = srv->stopping;
        if (!stop && fd >= 0) wait_while_the_host_leaves(srv);
        bool busy = srv->conn_fd >= 0 || srv->handed_fd >= 0;
        if (!stop && fd >= 0 && !busy) {
            srv->handed_fd = fd;
            pthread_cond_broadcast(&srv->changed);
        }
        pthread_mutex_unlock(&servers_mutex);
        if (stop) {
            if (fd >= 0) close(fd);
            return nullptr;
        }
        if (fd < 0) {
            // Out of descriptors or memory for a moment: try again shortly. Anything else ends the server.
            if (err == EMFILE || err == ENFILE || err == ENOBUFS || err == ENOMEM) usleep(10000);
            if (err == EINTR || err == ECONNABORTED || err == EMFILE || err == ENFILE || err == ENOBUFS
                || err == ENOMEM) {
                continue;
            }
            return nullptr;
        }
        if (busy) {
            refuse(fd, srv->exp);
            close(fd);
        }
    }
}

}  // namespace

// The caller keeps ownership of fd and closes it. If the handshake ended before an export was
// opened, scratch is still null and freeing it does nothing.
void nbd_serve_connection(int fd, const nbd_export *exp) {
    session s{fd, exp};
    if (s.handshake()) s.transmission();
    free(s.scratch);
}

int nbd_check_unix_path(const char *path) {
    int fd = sim_unix_bind(path);
    if (fd < 0) return fd;
    close(fd);
    unlink(path);
    return 0;
}

int nbd_listen_unix(const char *path) {
    int fd = sim_unix_bind(path);
    if (fd < 0) return fd;
    if (listen(fd, 4) != 0) {
        int err = errno;
        close(fd);
        return -err;
    }
    pthread_mutex_lock(&servers_mutex);
    for (active_server &srv : servers) {
        if (!srv.in_use) {
            srv.in_use = true;
            srv.listen_fd = fd;
            srv.exp = nullptr;
            srv.conn_fd = srv.handed_fd = -1;
            srv.stopping = false;
            pthread_condattr_t attr;
            pthread_condattr_init(&attr);
            pthread_condattr_setclock(&attr, CLOCK_MONOTONIC);
            pthread_cond_init(&srv.changed, &attr);
            pthread_condattr_destroy(&attr);
            break;
        }
    }
    pthread_mutex_unlock(&servers_mutex);
    return fd;
}

void nbd_serve_forever(int listen_fd, const nbd_export *exp) {
    pthread_mutex_lock(&servers_mutex);
    active_server *srv = find_server(listen_fd);
    if (srv != nullptr) srv->exp = exp;
    pthread_mutex_unlock(&servers_mutex);
    pthread_t accepting;
    if (srv == nullptr || pthread_create(&accepting, nullptr, acceptor, srv) != 0) return;
    pthread_mutex_lock(&servers_mutex);
    for (;;) {
        while (srv->handed_fd < 0 && !srv->stopping) pthread_cond_wait(&srv->changed, &servers_mutex);
        if (srv->stopping) break;
        int fd = srv->handed_fd;
        srv->handed_fd = -1;
        srv->conn_fd = fd;
        pthread_mutex_unlock(&servers_mutex);
        nbd_serve_connection(fd, exp);
        pthread_mutex_lock(&servers_mutex);
        srv->conn_fd = -1;
        pthread_cond_broadcast(&srv->changed);
        close(fd);
    }
    pthread_mutex_unlock(&servers_mutex);
    pthread_join(accepting, nullptr);
    pthread_mutex_lock(&servers_mutex);
    if (srv->handed_fd >= 0) close(srv->handed_fd);
    pthread_cond_destroy(&srv->changed);
    srv->in_use = false;
    pthread_mutex_unlock(&servers_mutex);
}

void nbd_stop(int listen_fd) {
    pthread_mutex_lock(&servers_mutex);
    active_server *srv = find_server(listen_fd);
    if (srv != nullptr) {
        srv->stopping = true;
        if (srv->conn_fd >= 0) shutdown(srv->conn_fd, SHUT_RDWR);
        pthread_cond_broadcast(&srv->changed);
    }
    pthread_mutex_unlock(&servers_mutex);
    shutdown(listen_fd, SHUT_RDWR);
}
