// The control socket's "read_audio" op: the I2S output's state, as the codec counts it.
#pragma once

#include <nlohmann/json.hpp>

// Fills `reply` with the codec's state (see the README's table of ops).
void control_read_audio(nlohmann::json &reply);
