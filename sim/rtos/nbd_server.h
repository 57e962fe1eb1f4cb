// An NBD (network block device) server: the fixed newstyle handshake (options EXPORT_NAME, INFO, GO,
// LIST, ABORT; others are refused as unsupported) and the transmission commands READ, WRITE, FLUSH and
// DISC, with simple replies. It serves one export, whose backend works in whole sectors; requests that
// do not cover whole sectors are completed by reading the partial sectors first.
// This is host code: the simulated board's USB host side. It knows nothing of the firmware.
#pragma once

#include <stddef.h>
#include <stdint.h>

struct nbd_export {
    const char *name;         // the export's name; clients may also ask for the default export ("")
    const char *description;  // shown by clients; may be null
    void *ctx;
    // Called when a client selects the export. Fills the sector size, sector count and read-only flag;
    // false when the export cannot be used now (`why` then names the reason).
    bool (*open)(void *ctx, uint32_t *sector_size, uint64_t *sector_count, bool *read_only, const char **why);
    // Sector operations: 0, or a positive NBD error number (5 EIO, 1 EPERM ...).
    int (*read)(void *ctx, uint8_t *buf, uint64_t sector, uint32_t count);
    int (*write)(void *ctx, const uint8_t *buf, uint64_t sector, uint32_t count);
    int (*flush)(void *ctx);
};

// Largest READ or WRITE payload the server accepts.
constexpr uint32_t NBD_MAX_PAYLOAD = 32u * 1024 * 1024;

// Serves one client on the connected socket `fd` until it disconnects; closes nothing.
void nbd_serve_connection(int fd, const nbd_export *exp);

// A listening Unix socket at `path`: a stale socket file is replaced; a live server at that path is not
// (-EADDRINUSE), nor a file that is not a socket (-EEXIST). Answers the descriptor or a negative errno.
int nbd_listen_unix(const char *path);
// Whether nbd_listen_unix could listen at `path` now: 0, or the negative errno it would answer.
int nbd_check_unix_path(const char *path);
// Serves clients one after another until nbd_stop is called for `listen_fd`; the caller closes
// `listen_fd` once it has returned. A client that connects while another is served is not kept waiting:
// its request for the export is refused at once with "the drive is in use by another host".
void nbd_serve_forever(int listen_fd, const nbd_export *exp);
// Makes nbd_serve_forever on `listen_fd` return (a client being served is disconnected).
void nbd_stop(int listen_fd);
