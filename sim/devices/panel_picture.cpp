// The listener of the panels' frames.
#include "sim/devices/panel_picture.h"

namespace {
panel_frame_sink_fn frame_sink = nullptr;  // set once, before the board powers up
}  // namespace

void panel_set_frame_sink(panel_frame_sink_fn sink) { __atomic_store_n(&frame_sink, sink, __ATOMIC_RELEASE); }

void panel_frame_drawn(const std::string &name, uint64_t frames) {
    panel_frame_sink_fn sink = __atomic_load_n(&frame_sink, __ATOMIC_ACQUIRE);
    if (sink != nullptr) sink(name, frames, k_uptime_ticks());
}
