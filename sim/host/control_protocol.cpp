// The control socket's requests, answered from the board's parts, pins and buses (nlohmann-json).
#include "sim/host/control_protocol.h"

#include <math.h>
#include <stdint.h>

#include <nlohmann/json.hpp>

#include "sim/devices/gpio.h"
#include "sim/host/control_audio.h"
#include "sim/devices/i2c_bus.h"
#include "sim/devices/pin_names.h"
#include "sim/devices/register_chip.h"
#include "sim/devices/sd_card_slot.h"
#include "sim/devices/spi_bus.h"
#include "sim/devices/dcs_panel.h"
#include "sim/devices/spi_probe.h"
#include "sim/devices/ssd1306.h"
#include "sim/host/picture_png.h"
#include "sim/devices/switches.h"
#include "sim/devices/tmp102.h"
#include "sim/devices/uart0.h"
#include "sim/host/wiring.h"

using json = nlohmann::json;

namespace {
// An indent of -1 keeps the text on one line. The replace handler puts U+FFFD where a string is
// not valid UTF-8; the default handler would throw there.
std::string dump(const json &j) { return j.dump(-1, ' ', false, json::error_handler_t::replace); }

// No request needs more: parsing, echoing and freeing a value recurse once per level.
constexpr int max_nesting = 64;

// How deep the arrays and objects of a JSON text nest (brackets inside strings do not count).
int nesting_of(const std::string &text) {
    // Scans the raw text in one pass, so the depth is known before the recursive parser runs. For
    // {"a":["["]} the brace gives 1 and the array 2, the quoted bracket is skipped, and the answer
    // is 2.
    int depth = 0, deepest = 0;
    bool in_string = false, escaped = false;
    for (char c : text) {
        if (in_string) {
            if (escaped) {
                // The character after a backslash is passed over whatever it is, so \" does not
                // end the string, and in \\" the quote does.
                escaped = false;
            } else if (c == '\\') {
                escaped = true;
            } else if (c == '"') {
                in_string = false;
            }
        } else if (c == '"') {
            in_string = true;
        } else if (c == '[' || c == '{') {
            if (++depth > deepest) deepest = depth;
        } else if (c == ']' || c == '}') {
            // Surplus closing brackets can take the depth below zero and make later nesting look
            // shallower. That does not matter, since the parser stops with an error at the first
            // surplus bracket.
            depth--;
        }
    }
    return deepest;
}

// One request's fields, checked as they are read; the first problem is kept as the error reply.
class request {
public:
    // Only a reference is kept, and field() hands out pointers into the same value, so the parsed
    // JSON must outlive the request and stay unchanged.
    explicit request(const json &j) : j_(j) {}
    bool failed() const { return !error_.empty(); }
    const std::string &error() const { return error_; }
    void fail(const std::string &why) {
        // Later failures are often consequences of the first, so they do not overwrite it. An
        // empty error_ means success, hence a reason must never be empty.
        if (error_.empty()) error_ = why;
    }

    // Null means the field is absent. A field holding JSON null is present and comes back as a
    // pointer, which op_set_pin relies on.
    const json *field(const char *name, bool required) {
        auto it = j_.find(name);
        if (it == j_.end()) {
            if (required) fail(std::string("missing field \"") + name + "\"");
            return nullptr;
        }
        return &*it;
    }
    bool string(const char *name, std::string &out) {
        const json *f = field(name, true);
        if (f == nullptr) return false;
        if (!f->is_string()) return wrong(name, "a string");
        out = f->get<std::string>();
        return true;
    }
    // An integer in [lo, hi]; absent: `fallback` when optional.
    bool integer(const char *name, int64_t lo, int64_t hi, int64_t &out, bool optional = false, int64_t fallback = 0) {
        const json *f = field(name, !optional);
        if (f == nullptr) {
            out = fallback;
            // An absent optional field is a success with the fallback. An absent required one has
            // already been recorded as missing by field(), so false is enough here.
            return optional;
        }
        // The parser stores non-negative integers as unsigned 64-bit values. One above INT64_MAX,
        // such as 9223372036854775808, would turn negative in the conversion below, so it is
        // refused first. 1.0 is refused too, being a floating-point value.
        if (!f->is_number_integer() || (f->is_number_unsigned() && f->get<uint64_t>() > (uint64_t)INT64_MAX)) {
            return wrong(name, "an integer");
        }
        out = f->get<int64_t>();
        // By now out holds the refused value, so a caller must not use it after false.
        if (out < lo || out > hi) return out_of_range(name, lo, hi);
        return true;
    }
    bool number(const char *name, double &out, bool optional = false, double fallback = 0) {
        const json *f = field(name, !optional);
        if (f == nullptr) {
            out = fallback;
            return optional;
        }
        // Integers pass as well: 25 is read as 25.0.
        if (!f->is_number()) return wrong(name, "a number");
        out = f->get<double>();
        return true;
    }
    bool boolean(const char *name, bool &out, bool fallback) {
        const json *f = field(name, false);
        // Set before any check, so out is defined even when the field has the wrong type.
        out = fallback;
        if (f == nullptr) return true;
        if (!f->is_boolean()) return wrong(name, "true or false");
        out = f->get<bool>();
        return true;
    }
    // An array of integers in [lo, hi] (at most `most` of them).
    bool integers(const char *name, int64_t lo, int64_t hi, size_t most, std::vector<int64_t> &out) {
        const json *f = field(name, true);
        if (f == nullptr) return false;
        if (!f->is_array()) return wrong(name, "an array of integers");
        // The length is checked before any element is read. op_write_registers depends on this
        // bound to keep its copy inside a fixed buffer.
        if (f->size() > most) {
            fail(std::string("field \"") + name + "\" holds more than " + std::to_string(most) + " values");
            return false;
        }
        for (const json &v : *f) {
            if (!v.is_number_integer() || (v.is_number_unsigned() && v.get<uint64_t>() > (uint64_t)INT64_MAX)) {
                return wrong(name, "an array of integers");
            }
            int64_t x = v.get<int64_t>();
            if (x < lo || x > hi) return out_of_range(name, lo, hi);
            // Values are appended as they pass, so after a failure out may hold those that came
            // before the bad one.
            out.push_back(x);
        }
        return true;
    }
    board_pin pin(const char *name) {
        std::string text;
        // A missing or mistyped field gives a default pin with the error recorded. Callers test
        // failed() before they use the pin.
        if (!string(name, text)) return board_pin{};
        board_pin p = pin_by_name(text);
        if (!p.valid()) fail(std::string("field \"") + name + "\": no pin named " + text);
        return p;
    }
    // The part named by the "device" field, which must be of one of the kinds in `kinds`.
    board_part *device(std::initializer_list<part_kind> kinds) {
        // Answers null exactly when it has recorded an error, so callers can just return on null.
        std::string name;
        if (!string("device", name)) return nullptr;
        board_part *part = board_parts_find(name);
        if (part == nullptr) {
            fail("field \"device\": no device named " + name);
            return nullptr;
        }
        for (part_kind k : kinds) {
            // This match is what makes the callers' static_cast to a concrete part class valid. A
            // kind added to a caller's list needs a matching cast there.
            if (part->kind == k) return part;
        }
        std::string wanted;
        // Joins the accepted kinds for the message, with " or " placed before each one but the
        // first.
        for (part_kind k : kinds) wanted += std::string(wanted.empty() ? "" : " or ") + board_part_kind_name(k);
        fail("field \"device\": " + name + " is a " + board_part_kind_name(part->kind) + ", not a " + wanted);
        return nullptr;
    }

private:
    bool wrong(const char *name, const char *what) {
        fail(std::string("field \"") + name + "\" must be " + what);
        return false;
    }
    bool out_of_range(const char *name, int64_t lo, int64_t hi) {
        fail(std::string("field \"") + name + "\" must be " + std::to_string(lo) + " to " + std::to_string(hi));
        return false;
    }
    const json &j_;
    std::string error_;
};

json pin_state(board_pin p) {
    // The configuration flags are read once, so direction, pull and open_drain all describe the
    // same setting.
    gpio_flags_t flags = sim_gpio_flags(p.port, p.pin);
    json r;
    r["pin"] = pin_name(p);
    r["level"] = sim_gpio_input_level(p.port, p.pin);
    // Output is tested first, so a pin configured as both input and output is reported as an
    // output.
    r["direction"] = (flags & GPIO_OUTPUT) ? "output" : (flags & GPIO_INPUT) ? "input" : "disconnected";
    r["pull"] = (flags & GPIO_PULL_UP) ? json("up") : (flags & GPIO_PULL_DOWN) ? json("down") : json(nullptr);
    r["open_drain"] = (flags & GPIO_OUTPUT) != 0 && (flags & GPIO_SINGLE_ENDED) != 0;
    int line = sim_gpio_line_level(p.port, p.pin);
    // A negative level means there is none to report and becomes null, since 0 is a real level.
    // The outside level below is treated the same way.
    r["driven"] = line < 0 ? json(nullptr) : json(line);
    int outside = sim_gpio_outside_level(p.port, p.pin);
    r["outside"] = outside < 0 ? json(nullptr) : json(outside);
    return r;
}

json counters_json(const sim_bus_counters &c) {
    return json{{"bytes", c.bytes}, {"transactions", c.transactions}, {"wire_ns", c.wire_ns}};
}

json part_json(const board_part &part) {
    json d{{"name", part.name}, {"kind", board_part_kind_name(part.kind)}};
    // The kind decides which class the part is cast to, so each case must name the class that
    // really carries that kind.
    switch (part.kind) {
        case part_kind::button: {
            const auto &b = static_cast<const button_model &>(part);
            d["pin"] = pin_name(b.pin);
            d["active"] = b.active_high ? "high" : "low";
            break;
        }
        case part_kind::led: {
            const auto &l = static_cast<const led_model &>(part);
            d["pin"] = pin_name(l.pin);
            d["active"] = l.active_high ? "high" : "low";
            break;
        }
        case part_kind::encoder: {
            auto &e = const_cast<encoder_model &>(static_cast<const encoder_model &>(part));
            d["pin_a"] = pin_name(e.a);
            d["pin_b"] = pin_name(e.b);
            // The key is left out when the encoder has no push switch, whereas a panel's missing
            // dc or reset pin is shown as null.
            if (e.push_switch() != nullptr) d["switch"] = pin_name(e.push_switch()->pin);
            break;
        }
        case part_kind::registers: {
            const auto &r = static_cast<const register_chip &>(part);
            d["address"] = r.address;
            d["size"] = r.size;
            break;
        }
        case part_kind::tmp102:
            d["address"] = static_cast<const tmp102_model &>(part).address;
            break;
        case part_kind::spi_probe:
            d["cs"] = pin_name(static_cast<const spi_probe &>(part).cs);
            break;
        case part_kind::sd_card: {
            auto &slot = const_cast<sd_card_slot &>(static_cast<const sd_card_slot &>(part));
            d["cs"] = pin_name(slot.cs);
            d["image"] = slot.image();
            d["present"] = slot.present();
            break;
        }
        case part_kind::st7789:
        // Both panel kinds share the dcs_panel class, so one cast serves them.
        case part_kind::ili9341: {
            const auto &p = static_cast<const dcs_panel &>(part);
            d["cs"] = pin_name(p.cs);
            d["dc"] = p.dc.valid() ? json(pin_name(p.dc)) : json(nullptr);
            d["reset"] = p.reset.valid() ? json(pin_name(p.reset)) : json(nullptr);
            d["width"] = p.width;
            d["height"] = p.height;
            break;
        }
        case part_kind::ssd1306:
            d["address"] = static_cast<const ssd1306_model &>(part).address;
            d["width"] = ssd1306_model::width;
            d["height"] = ssd1306_model::height;
            break;
    }
    return d;
}

// Each op fills `reply` or fails the request.
void op_press(request &rq, json &, bool press) {
    board_part *part = rq.device({part_kind::button, part_kind::encoder});
    if (part == nullptr) return;
    // An encoder is pressed through its own push switch, which is a button_model too, so the code
    // below handles both kinds alike. The switch pointer is null for an encoder without one.
    button_model *b = part->kind == part_kind::button ? static_cast<button_model *>(part)
                                                      : static_cast<encoder_model *>(part)->push_switch();
    if (b == nullptr) {
        rq.fail("field \"device\": encoder " + part->name + " has no switch");
        return;
    }
    if (press) {
        b->press();
    } else {
        b->release();
    }
}

void op_set_pin(request &rq, json &) {
    board_pin p = rq.pin("pin");
    if (rq.failed()) return;
    const json *level = rq.field("level", true);
    if (level == nullptr) return;
    // Null is passed on as -1, while 0 and 1 are passed as they are. The number must be an
    // integer: true and 1.0 are refused.
    if (level->is_null()) {
        sim_gpio_drive(p.port, p.pin, -1);
    } else if (level->is_number_integer() && (level->get<int64_t>() == 0 || level->get<int64_t>() == 1)) {
        sim_gpio_drive(p.port, p.pin, (int)level->get<int64_t>());
    } else {
        rq.fail("field \"level\" must be 0, 1 or null");
    }
}

void op_turn(request &rq, json &reply) {
    // Casting a null pointer gives null, so the failure of device() can be tested after the cast.
    // The other ops rely on this as well.
    auto *enc = static_cast<encoder_model *>(rq.device({part_kind::encoder}));
    int64_t detents = 0;
    double rate = 0;
    // The tests run left to right and stop at the first failure, so no field is read for a missing
    // encoder. An absent rate means 100 detents per second.
    if (enc == nullptr || !rq.integer("detents", -encoder_model::max_detents, encoder_model::max_detents, detents)
        || !rq.number("rate", rate, true, 100.0)) {
        return;
    }
    // Written as a negated range test so that NaN would fail it too. The message spells out the
    // limit and has to change along with max_rate.
    if (!(rate > 0 && rate <= encoder_model::max_rate)) {
        rq.fail("field \"rate\" must be above 0 and at most 100000 (detents per second)");
        return;
    }
    enc->turn((int)detents, rate);
    reply["detents"] = detents;
}

void op_read_registers(request &rq, json &reply) {
    board_part *part = rq.device({part_kind::registers, part_kind::tmp102});
    if (part == nullptr) return;
    int64_t first = 0, count = 0;
    // The temperature sensor is treated as having 4 registers, numbered 0 to 3; a register chip
    // brings its own size.
    unsigned size = part->kind == part_kind::registers ? static_cast<register_chip *>(part)->size : 4;
    // The limit on count depends on the register just read, so the order matters. With size 4 and
    // register 3, count may only be 1; with register 1 it may be up to 3. An absent count reads
    // one register.
    if (!rq.integer("register", 0, size - 1, first) || !rq.integer("count", 1, size - first, count, true, 1)) return;
    json values = json::array();
    if (part->kind == part_kind::registers) {
        // count never exceeds the chip's size, so this buffer requires register chips to have at
        // most 256 registers. The buffer in op_write_registers has the same requirement.
        uint8_t buf[256];
        static_cast<register_chip *>(part)->read((unsigned)first, (unsigned)count, buf);
        for (int64_t i = 0; i < count; i++) values.push_back(buf[i]);
    } else {
        for (int64_t i = 0; i < count; i++) {
            values.push_back(static_cast<tmp102_model *>(part)->register_value((unsigned)(first + i)));
        }
    }
    reply["values"] = values;
}

void op_write_registers(request &rq, json &) {
    auto *chip = static_cast<register_chip *>(rq.device({part_kind::registers}));
    int64_t first = 0;
    std::vector<int64_t> values;
    // At most size - first values are accepted, so a write cannot run past the last register. With
    // size 16 and register 14, two values fit and a third fails the request before anything is
    // written.
    if (chip == nullptr || !rq.integer("register", 0, chip->size - 1, first)
        || !rq.integers("values", 0, 255, chip->size - (size_t)first, values)) {
        return;
    }
    uint8_t buf[256];
    for (size_t i = 0; i < values.size(); i++) buf[i] = (uint8_t)values[i];
    chip->write((unsigned)first, buf, (unsigned)values.size());
}

void op_set_temperature(request &rq, json &) {
    auto *sensor = static_cast<tmp102_model *>(rq.device({part_kind::tmp102}));
    double celsius = 0;
    if (sensor == nullptr || !rq.number("celsius", celsius)) return;
    // The negated form refuses NaN as well. The limits come from the sensor's constants but the
    // message repeats them as text, so both must change together.
    if (!(celsius >= TMP102_MIN_C && celsius <= TMP102_MAX_C)) {
        rq.fail("field \"celsius\" must be -55 to 150, the sensor's range");
        return;
    }
    sensor->set_temperature(celsius);
}

void op_spi_transactions(request &rq, json &reply) {
    auto *probe = static_cast<spi_probe *>(rq.device({part_kind::spi_probe}));
    bool clear = false;
    if (probe == nullptr || !rq.boolean("clear", clear, false)) return;
    json list = json::array();
    // The clear flag goes into the same call that fetches the transactions, so listing and
    // clearing are one request to the probe.
    for (const spi_probe_transaction &t : probe->transactions(clear)) {
        list.push_back(json{{"frames", t.frames}, {"frame_count", t.frame_count}, {"frequency", t.format.frequency},
            {"mode", t.format.mode()}, {"bits", t.format.bits}, {"lsb_first", t.format.lsb_first},
            {"complete", t.complete}});
    }
    reply["transactions"] = list;
}

void op_spi_replies(request &rq, json &) {
    auto *probe = static_cast<spi_probe *>(rq.device({part_kind::spi_probe}));
    std::vector<int64_t> frames;
    // Values go up to 0x1FF, which is nine bits, so a reply frame does not fit in a byte. This
    // bound is also what lets the conversion to uint16_t below keep each value whole.
    if (probe == nullptr || !rq.integers("frames", 0, 0x1FF, 65536, frames)) return;
    probe->set_replies(std::vector<uint16_t>(frames.begin(), frames.end()));
}

// The faults of an SD card given in the request (absent fields: none).
bool sd_faults_of(request &rq, sd_card_faults &faults) {
    int64_t read_error = 0, remove_during = 0;
    // An absent block number is stored as 0, so an explicit 0 and an absent field give the same
    // faults.
    if (!rq.boolean("write_error", faults.write_error, false)
        || !rq.integer("read_error_block", 0, INT64_MAX, read_error, true)
        || !rq.integer("remove_during_block", 0, INT64_MAX, remove_during, true)) {
        return false;
    }
    faults.read_error_block = (uint64_t)read_error;
    faults.remove_during_block = (uint64_t)remove_during;
    return true;
}

// Puts a fresh card in the slot: the configured image or the request's "image", with the request's faults.
void op_sd_insert(request &rq, json &) {
    auto *slot = static_cast<sd_card_slot *>(rq.device({part_kind::sd_card}));
    if (slot == nullptr) return;
    std::string image;
    // The first call only asks whether the field is there, without recording an error. If it is,
    // string() insists on the type; if not, image stays empty and is passed on that way.
    if (rq.field("image", false) != nullptr && !rq.string("image", image)) return;
    sd_card_faults faults;
    // Faults are checked before the card is inserted, so a bad fault field leaves the slot as it
    // was.
    if (!sd_faults_of(rq, faults)) return;
    std::string error = slot->insert(image, faults);
    if (!error.empty()) rq.fail("field \"image\": " + error);
}

void op_sd_faults(request &rq, json &) {
    auto *slot = static_cast<sd_card_slot *>(rq.device({part_kind::sd_card}));
    sd_card_faults faults;
    if (slot == nullptr || !sd_faults_of(rq, faults)) return;
    // Replaces the whole set: a fault left out of the request is cleared, not kept from an earlier
    // one.
    slot->set_faults(faults);
}

void op_sd_status(request &rq, json &reply) {
    auto *slot = static_cast<sd_card_slot *>(rq.device({part_kind::sd_card}));
    if (slot == nullptr) return;
    reply["present"] = slot->present();
    reply["capacity"] = slot->capacity() == sd_card_capacity::high ? "high" : "standard";
    reply["blocks"] = slot->blocks();
    sd_card_stats st = slot->stats();
    json commands = json::object();
    for (int i = 0; i < 64; i++) {
        // Only commands that have occurred are listed, keyed by their number as text because JSON
        // object keys are strings. Three uses of command 17 give {"17": 3}.
        if (st.by_command[i] != 0) commands[std::to_string(i)] = st.by_command[i];
    }
    reply["commands"] = commands;
    reply["blocks_read"] = st.blocks_read;
    reply["blocks_written"] = st.blocks_written;
    reply["crc_errors"] = st.crc_errors;
    reply["stop_tokens"] = st.stop_tokens;
}

display_panel *panel_of(request &rq) {
    board_part *part = rq.device({part_kind::st7789, part_kind::ili9341, part_kind::ssd1306});
    if (part == nullptr) return nullptr;
    // The part is cast to its concrete class, and the return then converts that to the
    // display_panel interface. Callers need not know which kind of panel they have.
    if (part->kind == part_kind::ssd1306) return static_cast<ssd1306_model *>(part);
    return static_cast<dcs_panel *>(part);
}

void op_screenshot(request &rq, json &reply) {
    display_panel *panel = panel_of(rq);
    std::string path;
    if (panel == nullptr || !rq.string("path", path)) return;
    // One picture is taken and used for both the file and the reply, so the reported width and
    // height are those of the saved image.
    panel_picture picture = panel->picture();
    std::string error;
    if (!panel_picture_save_png(picture, path, error)) {
        rq.fail(error);
        return;
    }
    reply["width"] = picture.width;
    reply["height"] = picture.height;
}

void op_display_counters(request &rq, json &reply) {
    display_panel *panel = panel_of(rq);
    bool clear = false;
    if (panel == nullptr || !rq.boolean("clear", clear, false)) return;
    // Copied before the reset, so a request with clear still reports the counts it wipes.
    panel_counters c = panel->counters();
    if (clear) panel->reset_counters();
    reply["counters"] = json{{"bytes", c.bytes}, {"transactions", c.transactions}, {"frames", c.frames},
        {"pixel_bytes", c.pixel_bytes}, {"wire_ns", c.wire_ns}};
}

void op_uart_send(request &rq, json &reply) {
    std::vector<uint8_t> bytes;
    // When both fields are present "data" wins and "bytes" is ignored. When neither is, the error
    // names "bytes" as the missing field.
    if (rq.field("data", false) != nullptr) {
        std::string text;
        if (!rq.string("data", text)) return;
        // The text is sent as its UTF-8 bytes, so one character can be several: é goes out as 0xC3
        // 0xA9.
        bytes.assign(text.begin(), text.end());
    } else {
        std::vector<int64_t> values;
        if (!rq.integers("bytes", 0, 255, 65536, values)) {
            return;
        }
        bytes.assign(values.begin(), values.end());
    }
    // May be less than the number given. With an empty FIFO and firmware that reads nothing, 300
    // bytes give 256; the rest are dropped, and the client has to send them again.
    reply["sent"] = uart0_receive(bytes.data(), bytes.size());
}

void op_uart_output(request &, json &reply) {
    // As large as the UART's output buffer, so one request can empty a full one. Taking removes
    // the bytes, so the next request gets only newer output.
    uint8_t buf[4096];
    size_t n = uart0_take_output(buf, sizeof buf);
    // Sent as an array of numbers, because output need not be valid UTF-8 and a JSON string could
    // not carry it unchanged.
    reply["bytes"] = std::vector<uint8_t>(buf, buf + n);
}

void op_bus_counters(request &rq, json &reply) {
    std::string bus;
    if (!rq.string("bus", bus)) return;
    if (bus == "i2c") {
        reply["counters"] = counters_json(i2c_bus_counters());
    } else if (bus == "spi") {
        reply["counters"] = counters_json(spi_bus_counters());
    } else if (bus == "uart") {
        reply["counters"] = counters_json(uart0_counters());
    } else {
        rq.fail("field \"bus\" must be \"i2c\", \"spi\" or \"uart\"");
    }
}

void op_subscribe(request &rq, json &, control_subscriptions &subs) {
    const json *events = rq.field("events", true);
    if (events == nullptr) return;
    if (!events->is_array()) {
        rq.fail("field \"events\" must be an array of \"pins\", \"leds\", \"uart\" and \"frames\"");
        return;
    }
    // Built apart and stored only once every name has been recognised, so a bad list leaves the
    // current subscriptions alone. A good one replaces them; it does not add to them.
    control_subscriptions next;
    for (const json &e : *events) {
        // An entry that is not a string becomes empty text, matches no kind and ends in the same
        // error as an unknown name.
        std::string kind = e.is_string() ? e.get<std::string>() : "";
        if (kind == "pins") {
            next.pins = true;
        } else if (kind == "leds") {
            next.leds = true;
        } else if (kind == "uart") {
            next.uart = true;
        } else if (kind == "frames") {
            next.frames = true;
        } else {
            rq.fail("field \"events\" must be an array of \"pins\", \"leds\", \"uart\" and \"frames\"");
            return;
        }
    }
    subs = next;
}

void op_devices(request &, json &reply) {
    json list = json::array();
    for (const auto &p : board_parts_all()) list.push_back(part_json(*p));
    reply["devices"] = list;
}
}  // namespace

std::string control_handle(const std::string &line, control_subscriptions &subscriptions) {
    // Must come before the parse, which is itself recursive. Like the other two early refusals,
    // this reply carries no id, since no request object has been read yet.
    if (nesting_of(line) > max_nesting) {
        return dump(json{{"ok", false}, {"error", "the request nests deeper than 64 levels"}});
    }
    // With false as the third argument the parser does not throw on bad input but returns a
    // discarded value, which is tested below.
    json j = json::parse(line, nullptr, false);
    json reply = json::object();
    if (j.is_discarded()) return dump(json{{"ok", false}, {"error", "the request is not JSON"}});
    if (!j.is_object()) return dump(json{{"ok", false}, {"error", "the request must be a JSON object"}});
    auto id = j.find("id");
    // Echoed as it came, whatever its JSON type, so a client can match replies to requests.
    if (id != j.end()) reply["id"] = *id;
    request rq(j);
    std::string op;
    // A missing or mistyped op is already recorded as the error, so control falls through to the
    // failure reply below.
    if (rq.string("op", op)) {
        if (op == "press" || op == "release") {
            op_press(rq, reply, op == "press");
        } else if (op == "set_pin") {
            op_set_pin(rq, reply);
        } else if (op == "read_pin") {
            board_pin p = rq.pin("pin");
            // Merges the pin's fields into the reply, keeping the id that is already there.
            if (!rq.failed()) reply.update(pin_state(p));
        } else if (op == "read_led") {
            auto *led = static_cast<led_model *>(rq.device({part_kind::led}));
            if (led != nullptr) reply["on"] = led->on();
        } else if (op == "turn") {
            op_turn(rq, reply);
        } else if (op == "read_registers") {
            op_read_registers(rq, reply);
        } else if (op == "write_registers") {
            op_write_registers(rq, reply);
        } else if (op == "set_temperature") {
            op_set_temperature(rq, reply);
        } else if (op == "spi_transactions") {
            op_spi_transactions(rq, reply);
        } else if (op == "spi_replies") {
            op_spi_replies(rq, reply);
        } else if (op == "sd_insert") {
            op_sd_insert(rq, reply);
        } else if (op == "sd_remove") {
            auto *slot = static_cast<sd_card_slot *>(rq.device({part_kind::sd_card}));
            if (slot != nullptr) slot->remove();
        } else if (op == "sd_faults") {
            op_sd_faults(rq, reply);
        } else if (op == "sd_status") {
            op_sd_status(rq, reply);
        } else if (op == "screenshot") {
            op_screenshot(rq, reply);
        } else if (op == "display_counters") {
            op_display_counters(rq, reply);
        } else if (op == "uart_send") {
            op_uart_send(rq, reply);
        } else if (op == "uart_output") {
            op_uart_output(rq, reply);
        } else if (op == "bus_counters") {
            op_bus_counters(rq, reply);
        } else if (op == "subscribe") {
            op_subscribe(rq, reply, subscriptions);
        } else if (op == "devices") {
            op_devices(rq, reply);
        } else if (op == "uptime") {
            reply["ticks"] = k_uptime_ticks();
        } else if (op == "read_audio") {
            control_read_audio(reply);
        } else {
            rq.fail("field \"op\": unknown op " + op);
        }
    }
    if (rq.failed()) {
        // Starts from a new object, so fields an op filled in before it failed do not reach the
        // client.
        json err = json::object();
        if (id != j.end()) err["id"] = *id;
        err["ok"] = false;
        err["error"] = rq.error();
        return dump(err);
    }
    reply["ok"] = true;
    return dump(reply);
}

std::string control_pin_event(int port, int pin, int level, k_ticks_t ticks) {
    // As in pin_state, a negative level is sent as null.
    return dump(json{{"event", "pin"}, {"ticks", ticks}, {"pin", pin_name(board_pin{port, pin})},
        {"level", level < 0 ? json(nullptr) : json(level)}});
}

std::string control_led_event(const std::string &name, bool on, k_ticks_t ticks) {
    return dump(json{{"event", "led"}, {"ticks", ticks}, {"device", name}, {"on", on}});
}

std::string control_uart_event(uint8_t byte, k_ticks_t ticks) {
    // A one-element array, so "bytes" has the same form here as in the uart_output reply and a
    // client can decode both alike.
    return dump(json{{"event", "uart"}, {"ticks", ticks}, {"bytes", json::array({byte})}});
}

std::string control_frame_event(const std::string &device, uint64_t frames, k_ticks_t ticks) {
    return dump(json{{"event", "frame"}, {"ticks", ticks}, {"device", device}, {"frames", frames}});
}

std::string control_dropped_event(uint64_t count, k_ticks_t ticks) {
    return dump(json{{"event", "dropped"}, {"ticks", ticks}, {"count", count}});
}
