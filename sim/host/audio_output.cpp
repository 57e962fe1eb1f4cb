// `--audio FILE`: the I2S codec's output file (see audio_output.h).
#include "sim/host/audio_output.h"

#include <stdio.h>
#include <string.h>

#include "sim/devices/i2s_codec.h"
#include "sim/rtos/sim.h"

bool audio_output_open(const char *path) {
    int rc = i2s_codec_set_output(path);
    if (rc != 0) {
        fprintf(stderr, "ondrel: cannot write the audio file %s: %s\n", path, strerror(-rc));
        return false;
    }
    sim_on_power_off(i2s_codec_log_summary);
    return true;
}
