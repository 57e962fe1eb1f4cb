// The NBD protocol's wire format, shared by the board's server and the host's client: magic numbers,
// flags, option, reply, information and command codes, big-endian fields and whole-buffer socket I/O.
#pragma once

#include <errno.h>
#include <stddef.h>
#include <stdint.h>
#include <sys/socket.h>
#include <sys/types.h>

namespace nbd_wire {
constexpr uint64_t NBDMAGIC = 0x4e42444d41474943ull;
constexpr uint64_t IHAVEOPT = 0x49484156454f5054ull;
constexpr uint64_t OPT_REPLY_MAGIC = 0x3e889045565a9ull;
constexpr uint32_t REQUEST_MAGIC = 0x25609513u;
constexpr uint32_t SIMPLE_REPLY_MAGIC = 0x67446698u;

constexpr uint16_t FLAG_FIXED_NEWSTYLE = 1, FLAG_NO_ZEROES = 2;
// Client flags travel in four bytes, the server's in two, hence the wider type. The server's
// handshake ends the connection if other bits are set.
constexpr uint32_t FLAG_C_FIXED_NEWSTYLE = 1, FLAG_C_NO_ZEROES = 2;

enum : uint16_t {
    TFLAG_HAS_FLAGS = 1 << 0,
    TFLAG_READ_ONLY = 1 << 1,
    TFLAG_SEND_FLUSH = 1 << 2,
    TFLAG_SEND_FUA = 1 << 3,
};

enum : uint32_t {
    OPT_EXPORT_NAME = 1,
    OPT_ABORT = 2,
    OPT_LIST = 3,
    OPT_INFO = 6,
    OPT_GO = 7,
};

enum : uint32_t {
    REP_ACK = 1,
    REP_SERVER = 2,
    REP_INFO = 3,
    // Bit 31 marks a reply as an error.
    REP_ERR_UNSUP = 0x80000001u,
    REP_ERR_INVALID = 0x80000003u,
    REP_ERR_POLICY = 0x80000002u,
    REP_ERR_UNKNOWN = 0x80000006u,
};

enum : uint16_t { INFO_EXPORT = 0, INFO_NAME = 1, INFO_DESCRIPTION = 2, INFO_BLOCK_SIZE = 3 };
enum : uint16_t { CMD_READ = 0, CMD_WRITE = 1, CMD_DISC = 2, CMD_FLUSH = 3 };
constexpr uint16_t CMD_FLAG_FUA = 1;
enum : uint32_t { E_PERM = 1, E_IO = 5, E_NOMEM = 12, E_INVAL = 22, E_NOSPC = 28 };


// Each call writes at p and moves it on, so calls must follow wire order. Nothing checks bounds:
// the buffer must hold every field, as option_reply's 20 bytes do for 8 + 4 + 4 + 4.
struct big_endian {
    uint8_t *p;
    void u16(uint16_t v) {
        *p++ = (uint8_t)(v >> 8);
        *p++ = (uint8_t)v;
    }
    void u32(uint32_t v) {
        u16((uint16_t)(v >> 16));
        u16((uint16_t)v);
    }
    void u64(uint64_t v) {
        u32((uint32_t)(v >> 32));
        u32((uint32_t)v);
    }
};
inline uint16_t get16(const uint8_t *p) { return (uint16_t)(p[0] << 8 | p[1]); }
// The cast keeps the shift unsigned; a promoted int could overflow into its sign bit. Bytes 25 60
// 95 13 give 0x2560 << 16 | 0x9513 = 0x25609513.
inline uint32_t get32(const uint8_t *p) { return (uint32_t)get16(p) << 16 | get16(p + 2); }
inline uint64_t get64(const uint8_t *p) { return (uint64_t)get32(p) << 32 | get32(p + 4); }

// A zero n succeeds without touching the socket, which suits options that carry no data. After
// false, the buffer may be partly filled.
inline bool read_full(int fd, void *buf, size_t n) {
    uint8_t *p = (uint8_t *)buf;
    while (n > 0) {
        ssize_t got = recv(fd, p, n, 0);
        if (got < 0 && errno == EINTR) continue;
        // Zero means the peer closed; a receive timeout, as refuse sets, also ends here.
        if (got <= 0) return false;
        p += got;
        n -= (size_t)got;
    }
    return true;
}

inline bool write_full(int fd, const void *buf, size_t n) {
    const uint8_t *p = (const uint8_t *)buf;
    while (n > 0) {
        // Without MSG_NOSIGNAL, sending to a departed peer would raise SIGPIPE, which by default
        // kills the process.
        ssize_t put = send(fd, p, n, MSG_NOSIGNAL);
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) return false;
        p += put;
        n -= (size_t)put;
    }
    return true;
}

}  // namespace nbd_wire
