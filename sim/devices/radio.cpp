// The radio medium: a folder of Unix datagram sockets (see radio.h). The only file of the Bluetooth
// simulation that touches the host's sockets and files.
#include "sim/devices/radio.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {
constexpr uint8_t magic[4] = {'O', 'R', 'A', 'D'};
constexpr uint8_t version = 1;

int sock = -1;
char folder[sizeof(sockaddr_un::sun_path)];
sockaddr_un own = {};

// The socket's name: the address from its most significant byte, as it is printed.
void socket_name(const uint8_t address[6], char out[13]) {
    snprintf(
        out, 13, "%02x%02x%02x%02x%02x%02x", address[5], address[4], address[3], address[2], address[1], address[0]);
}

bool path_of(const char *dir, const char *name, sockaddr_un *out) {
    *out = {};
    out->sun_family = AF_UNIX;
    int n = snprintf(out->sun_path, sizeof out->sun_path, "%s/%s", dir, name);
    return n > 0 && (size_t)n < sizeof out->sun_path;
}

// Answers true when the datagram went out or the peer's queue stayed full (a packet lost on the air). With
// `wait` it waits a few milliseconds for room (the receiver is behind a burst of advertisements). A socket nobody reads any more belonged to a board that is gone: it is removed.
bool send_datagram(const sockaddr_un &to, const uint8_t *data, size_t size, bool wait) {
    for (int tries = wait ? 20 : 1;;) {
        ssize_t n = sendto(sock, data, size, MSG_DONTWAIT | MSG_NOSIGNAL, (const sockaddr *)&to, sizeof to);
        if (n >= 0) return true;
        if (errno == EINTR) continue;
        if (errno == ECONNREFUSED) unlink(to.sun_path);
        bool full = errno == EAGAIN || errno == EWOULDBLOCK || errno == ENOBUFS;
        if (!full || --tries == 0) return full;
        usleep(1000);
    }
}

void put16(uint8_t *p, uint16_t v) {
    p[0] = (uint8_t)v;
    p[1] = (uint8_t)(v >> 8);
}
uint16_t get16(const uint8_t *p) { return (uint16_t)(p[0] | p[1] << 8); }
}  // namespace

size_t radio_encode(const radio_frame &f, uint8_t *out) {
    memcpy(out, magic, 4);
    out[4] = version;
    out[5] = (uint8_t)f.kind;
    out[6] = f.sender_type;
    memcpy(out + 7, f.sender, 6);
    out[13] = f.target_type;
    memcpy(out + 14, f.target, 6);
    out[20] = (uint8_t)f.tx_power;
    out[21] = f.flags;
    put16(out + 22, f.distance_cm);
    put16(out + 24, (uint16_t)f.link);
    put16(out + 26, (uint16_t)(f.link >> 16));
    put16(out + 28, f.interval);
    out[30] = f.length;
    memcpy(out + RADIO_HEADER_BYTES, f.payload, f.length);
    return RADIO_HEADER_BYTES + f.length;
}

bool radio_decode(const uint8_t *in, size_t size, radio_frame *f) {
    if (size < RADIO_HEADER_BYTES || memcmp(in, magic, 4) != 0 || in[4] != version) return false;
    if (size != RADIO_HEADER_BYTES + in[30]) return false;
    f->kind = (radio_kind)in[5];
    f->sender_type = in[6];
    memcpy(f->sender, in + 7, 6);
    f->target_type = in[13];
    memcpy(f->target, in + 14, 6);
    f->tx_power = (int8_t)in[20];
    f->flags = in[21];
    f->distance_cm = get16(in + 22);
    f->link = (uint32_t)get16(in + 24) | (uint32_t)get16(in + 26) << 16;
    f->interval = get16(in + 28);
    f->length = in[30];
    memcpy(f->payload, in + RADIO_HEADER_BYTES, f->length);
    return true;
}

int radio_join(const char *dir, const uint8_t address[6]) {
    if (sock >= 0) return 0;
    if (mkdir(dir, 0700) != 0 && errno != EEXIST) return -errno;
    char name[13];
    socket_name(address, name);
    if (strlen(dir) >= sizeof folder || !path_of(dir, name, &own)) return -ENAMETOOLONG;
    int fd = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -errno;
    if (bind(fd, (const sockaddr *)&own, sizeof own) != 0) {
        int err = errno;
        if (err != EADDRINUSE) {
            close(fd);
            return -err;
        }
        // A socket file of that name: a live board answers a connect, one that is gone refuses it.
        int probe = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        bool live = probe >= 0 && connect(probe, (const sockaddr *)&own, sizeof own) == 0;
        if (probe >= 0) close(probe);
        if (live || unlink(own.sun_path) != 0 || bind(fd, (const sockaddr *)&own, sizeof own) != 0) {
            close(fd);
            return live ? -EADDRINUSE : -errno;
        }
    }
    // Room for a burst of advertisements from many boards before the receiver reads them; and, since a
    // datagram waiting in a receiver's queue counts against its sender's buffer, for this board's frames
    // waiting in the queues of many others.
    int bytes = 1 << 20;
    setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &bytes, sizeof bytes);
    setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &bytes, sizeof bytes);
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
    strcpy(folder, dir);
    sock = fd;
    return 0;
}

void radio_leave(void) {
    if (sock < 0) return;
    unlink(own.sun_path);
    close(sock);
    sock = -1;
}

int radio_fd(void) { return sock; }

void radio_broadcast(const radio_frame &frame) {
    if (sock < 0) return;
    uint8_t data[RADIO_HEADER_BYTES + RADIO_MAX_PAYLOAD];
    size_t size = radio_encode(frame, data);
    DIR *d = opendir(folder);
    if (d == nullptr) return;
    while (struct dirent *e = readdir(d)) {
        sockaddr_un to;
        if (e->d_name[0] == '.' || !path_of(folder, e->d_name, &to) || strcmp(to.sun_path, own.sun_path) == 0) continue;
        send_datagram(to, data, size, false);
    }
    closedir(d);
}

bool radio_send_to(const uint8_t address[6], const radio_frame &frame) {
    if (sock < 0) return false;
    char name[13];
    socket_name(address, name);
    sockaddr_un to;
    if (!path_of(folder, name, &to)) return false;
    uint8_t data[RADIO_HEADER_BYTES + RADIO_MAX_PAYLOAD];
    // The frames that make and end a connection are worth a short wait; the others are sent again anyway.
    bool wait = frame.kind == radio_kind::connect_ind || frame.kind == radio_kind::connect_ack
                || frame.kind == radio_kind::terminate;
    return send_datagram(to, data, radio_encode(frame, data), wait);
}

int radio_receive(radio_frame *frame) {
    uint8_t data[RADIO_HEADER_BYTES + RADIO_MAX_PAYLOAD + 1];
    for (;;) {
        if (sock < 0) return 0;
        ssize_t n = recv(sock, data, sizeof data, MSG_DONTWAIT);
        if (n < 0) {
            if (errno == EINTR) continue;
            return 0;
        }
        if (radio_decode(data, (size_t)n, frame)) return 1;
    }
}
