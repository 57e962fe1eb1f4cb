// The control socket's view of the I2S output (see control_audio.h).
#include "sim/host/control_audio.h"

#include "sim/devices/i2s_codec.h"

// Adds to the reply without clearing it, so an id already there stays.
void control_read_audio(nlohmann::json &reply) {
    i2s_codec_stats s;
    i2s_codec_get_stats(&s);
    reply["configured"] = s.configured;
    reply["running"] = s.running;
    reply["rate"] = s.rate;
    reply["word_size"] = s.word_size;
    reply["channels"] = s.channels;
    reply["frames"] = s.frames;
    reply["blocks"] = s.blocks;
    reply["underruns"] = s.underruns;
    // A negative time becomes null, which a client can tell from sound at 0 ms.
    reply["first_sound_ms"] = s.first_sound_ms < 0 ? nlohmann::json(nullptr) : nlohmann::json(s.first_sound_ms);
    reply["file_rate"] = s.file_rate;
}
