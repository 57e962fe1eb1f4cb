/*
 * Turns the wiring and control-socket options into attached devices in two steps. The wiring is
 * read, or defaulted, first; then its parts are attached before the socket starts, so a client
 * finds them in place.
 */
#include "sim/host/board_devices.h"

#include <errno.h>
#include <stdio.h>
#include <string.h>

#include <string>

#include "sim/host/control_socket.h"

bool board_devices_read(const board_devices_options &options, wiring &out) {
    if (options.wiring_file == nullptr) {
        out = wiring_defaults();
        return true;
    }
    std::string error;
    if (wiring_parse_file(options.wiring_file, out, error)) return true;
    fprintf(stderr, "ondrel: %s\n", error.c_str());
    return false;
}

bool board_devices_start(const board_devices_options &options, const wiring &w) {
    wiring_attach(w);
    // Without a control path, wait_for_control has no effect.
    if (options.control_path == nullptr) return true;
    int rc = control_socket_start(options.control_path);
    if (rc != 0) {
        fprintf(stderr, "ondrel: cannot serve the control socket on %s: %s%s\n", options.control_path,
            rc == -EADDRINUSE ? "another board serves its control socket there"
            : rc == -EEXIST   ? "a file that is not a socket is in the way"
                              : strerror(-rc),
            options.control_path_is_default ? "; the board runs without one (--control PATH serves one elsewhere)"
                                            : "");
        // For a default path this answers true and skips the wait below, which would have no
        // socket for a client to connect to.
        return options.control_path_is_default;
    }
    if (options.wait_for_control) {
        fprintf(stderr, "ondrel: waiting for a client on the control socket %s\n", options.control_path);
        control_socket_wait_for_client();
    }
    return true;
}
