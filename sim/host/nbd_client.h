// A small NBD (network block device) client over a Unix socket: the fixed newstyle handshake with
// NBD_OPT_GO (no TLS, no structured replies), then READ, WRITE and FLUSH one request at a time, and
// DISC to end. It is the USB host's side of a running board's drive for `ondrel drive`.
// Host code: it knows nothing of the firmware.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <string>

struct nbd_client {
    int fd = -1;
    uint64_t size = 0;   // the export's size in bytes
    uint16_t flags = 0;  // its transmission flags
    uint64_t next_cookie = 1;
};

// Connects to the server on the Unix socket `path` and selects the export `name` ("" for the default),
// giving up after a few seconds (-ETIMEDOUT from a connection that is not taken; -EPROTO from a server that
// does not answer). Answers 0, or a negative errno with `why` saying what went wrong (-EPROTO with the
// server's own message when it refused the export, such as "the drive is in use by another host").
int nbd_client_open(nbd_client *c, const char *path, const char *name, std::string *why);
bool nbd_client_read_only(const nbd_client *c);
// Transfers `len` bytes at byte `offset` (within the export). Answer 0, a positive NBD error number from
// the server (1 EPERM, 5 EIO, 28 ENOSPC ...), or a negative errno when the connection failed; after a
// failed connection every later request fails too.
int nbd_client_read(nbd_client *c, void *buf, uint64_t offset, uint32_t len);
int nbd_client_write(nbd_client *c, const void *buf, uint64_t offset, uint32_t len);
int nbd_client_flush(nbd_client *c);
// Sends DISC and closes the connection; the server has finished every earlier request by then.
void nbd_client_close(nbd_client *c);
