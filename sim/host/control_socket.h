// The control socket: a Unix socket serving the protocol of control_protocol.h to any number of clients,
// each on threads of its own (a reader that answers its requests in order, a writer that sends its replies
// and events). A client that does not read its events loses the oldest beyond 65536 waiting lines and is
// told how many with a "dropped" event. The first client to connect puts the board's clock in real time
// for the rest of the run: something outside now watches its timing.
#pragma once

// Listens at `path` (a stale socket there is replaced; a live one, or a file that is not a socket, is
// not) and serves clients from now on: 0, or a negative errno.
int control_socket_start(const char *path);
// Waits until a client has connected (at once when one already has).
void control_socket_wait_for_client(void);
