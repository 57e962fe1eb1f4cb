/*
 * Fills the radio fields of the board options from three sources. The defaults go in first,
 * because they overwrite the folder unconditionally; the arguments follow, and the wiring comes
 * last, since it yields to a distance marked as given.
 */
#include "sim/host/radio_options.h"

#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>

#include "sim/host/state_dir.h"

namespace {
// "AA:BB:CC:DD:EE:FF", most significant byte first, into least-significant-first bytes.
bool parse_address(const char *text, uint8_t out[6]) {
    if (strlen(text) != 17) return false;
    for (int i = 0; i < 6; i++) {
        const char *p = text + 3 * i;
        // The length check keeps these reads inside the text: the last pair is at offsets 15 and
        // 16, with no colon after it.
        if (i < 5 && p[2] != ':') return false;
        char hex[3] = {p[0], p[1], 0};
        char *end = nullptr;
        unsigned long v = strtoul(hex, &end, 16);
        if (end != hex + 2) return false;
        out[5 - i] = (uint8_t)v;
    }
    // The top two bits of the first byte written must be set: c0 passes, bf does not.
    return (out[5] & 0xc0) == 0xc0;
}
}  // namespace

void radio_options_defaults(sim_board_options &out) {
    // Static, because the options keep only a pointer to its characters after this returns.
    static std::string dir;
    dir = ondrel_state_file("radio");
    out.radio_dir = dir.c_str();
}

int parse_radio_option(int argc, char **argv, int *i, sim_board_options &out) {
    const char *a = argv[*i];
    bool radio = strcmp(a, "--radio") == 0, distance = strcmp(a, "--ble-distance") == 0,
         address = strcmp(a, "--ble-address") == 0;
    if (!radio && !distance && !address) return 0;
    if (*i + 1 >= argc) {
        fprintf(stderr, "ondrel: %s needs a value\n", a);
        return -1;
    }
    const char *v = argv[++*i];
    if (radio) {
        out.radio_dir = v;
    } else if (distance) {
        char *end = nullptr;
        double d = strtod(v, &end);
        // NaN would slip through both range comparisons, so isfinite has to reject it.
        if (end == v || *end != '\0' || !isfinite(d) || d < 0.01 || d > 655) {
            fprintf(stderr, "ondrel: --ble-distance takes metres from 0.01 to 655\n");
            return -1;
        }
        out.ble_distance_m = d;
        out.ble_distance_given = true;
    } else {
        if (!parse_address(v, out.ble_address)) {
            fprintf(stderr,
                "ondrel: --ble-address takes a static random address AA:BB:CC:DD:EE:FF whose first byte "
                "is c0 to ff\n");
            return -1;
        }
        out.ble_address_given = true;
    }
    return 1;
}

void radio_options_apply_wiring(const wiring &w, sim_board_options &out) {
    // A wiring distance of zero or less leaves the value already there.
    if (!out.ble_distance_given && w.ble_distance_m > 0) out.ble_distance_m = w.ble_distance_m;
}
