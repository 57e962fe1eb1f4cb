// Fuzz target: arbitrary request lines through the control socket's handler (sim/host/control_protocol)
// over a board wired with one part of every kind (sim/devices, without the firmware). Every line gets one
// reply, a JSON object that echoes the request's id and says ok, or not ok with the error; a request
// refused leaves the board as it was: its pins, the chips' registers, the sensor, the SPI probe's log, the
// card slot, the panels', buses' and UART's counters and the client's subscriptions.
// Card images are served by the target (served_card_image.h). A screenshot to a path other than two of the
// target's (one that can be written in its own folder, one that cannot) is left out, not sent, as it would
// write on the host; so are valid turns of the knob that last more than 20 ms on the board's clock (it
// turns at the requested rate), so that an input stays quick.
#include <math.h>
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "sim/devices/board_parts.h"
#include "sim/devices/dcs_panel.h"
#include "sim/devices/gpio.h"
#include "sim/devices/i2c_bus.h"
#include "sim/devices/register_chip.h"
#include "sim/devices/sd_card_slot.h"
#include "sim/devices/spi_bus.h"
#include "sim/devices/spi_probe.h"
#include "sim/devices/ssd1306.h"
#include "sim/devices/tmp102.h"
#include "sim/devices/uart0.h"
#include "sim/host/control_protocol.h"
#include "sim/host/wiring.h"
#include "tests/fuzz/served_card_image.h"

using json = nlohmann::json;

namespace {
const char wiring_text[] = R"(
[[button]]
name = "go"
pin = "D2"
active = "high"
[[led]]
name = "lamp"
pin = "D3"
[[encoder]]
name = "knob"
pin_a = "D4"
pin_b = "D5"
switch = "D6"
[[i2c]]
name = "regs"
model = "registers"
address = 0x40
size = 8
initial = [10, 11, 12]
[[i2c]]
name = "temp"
model = "tmp102"
address = 0x48
[[i2c]]
name = "oled"
model = "ssd1306"
address = 0x3C
[[spi]]
name = "probe"
model = "spi_probe"
cs = "D7"
replies = [1, 2]
[[spi]]
name = "sd"
model = "sd_card"
cs = "D8"
image = "card.img"
[[spi]]
name = "tft"
model = "st7789"
cs = "D9"
dc = "D10"
reset = "A0"
)";

// Whether the handler may be given the request: see the top of the file.
bool harmless(const json &rq) {
    if (!rq.is_object()) return true;
    auto op = rq.find("op");
    if (op == rq.end() || !op->is_string()) return true;
    auto path = rq.find("path");
    if (*op == "screenshot" && path != rq.end() && path->is_string()) {
        return *path == "shot.png" || *path == "no/such/folder/shot.png";
    }
    auto detents = rq.find("detents");
    if (*op == "turn" && detents != rq.end() && detents->is_number()) {
        auto rate = rq.find("rate");
        double r = rate == rq.end() ? 100.0 : rate->is_number() ? rate->get<double>() : 1e9;
        double d = detents->get<double>();
        return !(r > 0) || fabs(d) / r <= 0.02 || fabs(d) > 1e6;
    }
    return true;
}

// What a refused request must leave as it was.
std::vector<int64_t> board_state(const control_subscriptions &subs) {
    std::vector<int64_t> s;
    for (int port = 0; port < 2; port++) {
        for (int pin = 0; pin < (port == 0 ? 32 : 16); pin++) {
            s.insert(s.end(), {(int64_t)sim_gpio_flags(port, pin), sim_gpio_input_level(port, pin),
                                  sim_gpio_outside_level(port, pin), sim_gpio_line_level(port, pin)});
        }
    }
    for (const auto &part : board_parts_all()) {
        switch (part->kind) {
            case part_kind::registers: {
                const auto &chip = static_cast<const register_chip &>(*part);
                uint8_t values[256];
                chip.read(0, chip.size, values);
                s.insert(s.end(), values, values + chip.size);
                break;
            }
            case part_kind::tmp102:
                s.push_back((int64_t)(static_cast<tmp102_model &>(*part).temperature() * 1e6));
                break;
            case part_kind::spi_probe:
                s.push_back((int64_t) static_cast<spi_probe &>(*part).transactions(false).size());
                break;
            case part_kind::sd_card: {
                auto &slot = static_cast<sd_card_slot &>(*part);
                sd_card_stats st = slot.stats();
                s.insert(s.end(), {slot.present(), (int64_t)st.commands, (int64_t)st.blocks_read});
                break;
            }
            case part_kind::st7789:
            case part_kind::ili9341:
            case part_kind::ssd1306: {
                display_panel *panel = part->kind == part_kind::ssd1306
                                           ? static_cast<display_panel *>(static_cast<ssd1306_model *>(part.get()))
                                           : static_cast<dcs_panel *>(part.get());
                panel_counters c = panel->counters();
                s.insert(s.end(), {(int64_t)c.bytes, (int64_t)c.transactions, (int64_t)c.frames});
                break;
            }
            default:
                break;
        }
    }
    for (const sim_bus_counters &c : {i2c_bus_counters(), spi_bus_counters(), uart0_counters()}) {
        s.insert(s.end(), {(int64_t)c.bytes, (int64_t)c.transactions});
    }
    s.insert(s.end(), {subs.pins, subs.leds, subs.uart, subs.frames});
    return s;
}

char folder[] = "/tmp/ondrel-control-fuzz-XXXXXX";

void remove_folder(void) {
    unlink("shot.png");
    rmdir(folder);
}

void set_up_board(void) {
    // Screenshots are written into a folder of this process's own, removed when it ends.
    if (mkdtemp(folder) == nullptr || chdir(folder) != 0) abort();
    atexit(remove_folder);
    wiring w;
    std::string error;
    if (!wiring_parse(wiring_text, "card/w.toml", w, error)) {
        fprintf(stderr, "%s\n", error.c_str());
        abort();
    }
    wiring_attach(w);
}
}  // namespace

// The kernel's entry calls the firmware's; this target runs no firmware.
extern "C" int rtos_main(void) { return 0; }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static bool ready = false;
    if (!ready) {
        set_up_board();
        ready = true;
    }
    std::string line((const char *)data, size);
    // Read as the handler reads it, but keeping nothing nested deeper than it takes: a line it refuses for
    // its depth need not be read here, and a deep value would overflow the stack when freed.
    json request = json::parse(
        line, [](int depth, json::parse_event_t, json &) { return depth <= 64; }, false);
    if (!harmless(request)) return 0;
    static control_subscriptions subs;
    std::vector<int64_t> before = board_state(subs);
    json reply = json::parse(control_handle(line, subs), nullptr, false);
    if (!reply.is_object() || !reply.contains("ok") || !reply["ok"].is_boolean()) abort();
    // The id comes back as it was sent, whatever the outcome (when the request could be read).
    bool deep = reply["ok"] == false && reply["error"] == "the request nests deeper than 64 levels";
    if (request.is_object() && request.contains("id") && !deep && reply["id"] != request["id"]) abort();
    if (reply["ok"] == false) {
        if (!reply["error"].is_string() || reply["error"].get<std::string>().empty()) abort();
        if (board_state(subs) != before) abort();
    }
    return 0;
}
