// Reading the wiring file (TOML, parsed by toml++) into the board's wiring description.
#include <errno.h>
#include <stdio.h>
#include <string.h>

#include <algorithm>
#include <map>
#include <set>

// Turns the text of a wiring file into a `wiring`, or into one error of the form "path:line:
// reason". wiring_parse_file loads the bytes and wiring_parse runs the grammar check, then toml++,
// then a `reader` that walks the parsed table. The reader checks the top-level keys, adds the DK's
// own LEDs and buttons, then reads the entries in line order, recording each claimed name, pin and
// I2C address so that a second claim is refused. Its helpers report through fail(), which keeps
// the first error. Entries go straight into the caller's `wiring`, so a failed read ends by
// resetting it.
#define TOML_HEADER_ONLY 1
// With exceptions off, toml::parse hands back a result that has to be tested before its table is
// used. Both macros must be defined before the toml++ header is included.
#define TOML_EXCEPTIONS 0
#include <toml++/toml.h>

#include "sim/devices/pin_names.h"
#include "sim/devices/sd_card_image.h"
#include "sim/host/toml_syntax.h"
#include "sim/host/wiring.h"

namespace {
// The keys each kind of entry takes.
const std::map<std::string, std::set<std::string>> entry_keys = {
    {"button", {"name", "pin", "active"}},
    {"led", {"name", "pin", "active"}},
    {"encoder", {"name", "pin_a", "pin_b", "switch"}},
    {"i2c", {"name", "model", "address", "size", "initial", "temperature"}},
    {"spi", {"name", "model", "cs", "replies", "image", "present", "version", "write_error", "read_error_block",
                "remove_during_block", "dc", "reset"}},
};

int line_of(const toml::node &n) { return (int)n.source().begin.line; }

// Collects the entries and the first error, with the file's name and the claims on pins, addresses and
// names.
class reader {
public:
    // Keeps references to both arguments, so the path and the wiring must outlive the reader.
    reader(const std::string &path, wiring &out) : path_(path), out_(out) {}

    bool failed() const { return !error_.empty(); }
    const std::string &error() const { return error_; }

    // A later call changes nothing once an error is held. Code may therefore carry on after a
    // failure and still report the first one found.
    void fail(int line, const std::string &reason) {
        if (error_.empty()) error_ = path_ + ":" + std::to_string(line) + ": " + reason;
    }

    // Works in two passes: the first settles the switches and refuses bad top-level keys, the
    // second reads the entries. The second pass relies on the first having left no array of tables
    // under a key that entry_keys lacks.
    void read(const toml::table &top) {
        // A file that sets neither key gets all eight DK parts.
        bool dk_leds = true, dk_buttons = true;
        // toml++ iterates a table in key order, not file order. With several bad top-level keys,
        // the one reported is the first by name, not by line.
        for (auto &&[key, node] : top) {
            std::string k(key.str());
            int line = (int)key.source().begin.line;
            if (k == "dk_leds" || k == "dk_buttons") {
                if (!node.is_boolean()) {
                    fail(line, k + " must be true or false");
                    continue;
                }
                (k == "dk_leds" ? dk_leds : dk_buttons) = node.as_boolean()->get();
            } else if (k == "ble") {
                read_ble(node, line);
            } else if (entry_keys.count(k) == 0) {
                fail(line, "unknown key " + k);
            } else if (!node.is_array_of_tables()) {
                fail(line, k + " must be an array of tables ([[" + k + "]])");
            }
        }
        if (failed()) return;
        // The DK's own parts first, so that an entry that takes their pins or names is the one refused.
        if (dk_leds) {
            // LED0 to LED3 sit on port 0, pins 28 to 31.
            for (int i = 0; i < 4; i++) add_default(part_kind::led, "LED" + std::to_string(i), board_pin{0, 28 + i});
        }
        if (dk_buttons) {
            static constexpr board_pin buttons[4] = {{0, 23}, {0, 24}, {0, 8}, {0, 9}};
            // Button names count from 1 while LED names count from 0: BUTTON1 is on port 0 pin 23
            // and BUTTON4 on pin 9.
            for (int i = 0; i < 4; i++) add_default(part_kind::button, "BUTTON" + std::to_string(i + 1), buttons[i]);
        }
        // Entries in the file's order, whatever their kind.
        std::vector<std::pair<std::string, const toml::table *>> entries;
        for (auto &&[key, node] : top) {
            if (!node.is_array_of_tables()) continue;
            // The stored pointers refer into `top`, which stays alive for the whole call.
            // as_table() is not null here, because is_array_of_tables() has checked the elements.
            for (const toml::node &el : *node.as_array()) entries.emplace_back(std::string(key.str()), el.as_table());
        }
        std::stable_sort(entries.begin(), entries.end(),
            [](const auto &x, const auto &y) { return line_of(*x.second) < line_of(*y.second); });
        for (const auto &[kind, table] : entries) {
            if (failed()) return;
            read_entry(kind, *table);
        }
    }

private:
    // [ble]: `distance`, the board's distance from the others in metres (as --ble-distance takes it).
    void read_ble(const toml::node &node, int line) {
        // A [ble] table without `distance` leaves ble_distance_m as wiring{} set it.
        const toml::table *t = node.as_table();
        if (t == nullptr) {
            fail(line, "ble must be a table ([ble])");
            return;
        }
        for (auto &&[key, value] : *t) {
            int at = (int)key.source().begin.line;
            // The bounds are written as negated comparisons so that a TOML nan, for which both
            // comparisons are false, is refused too. Integers are accepted, so `distance = 3`
            // gives 3.0. A value that cannot be had as a double counts as 0 and fails the lower
            // bound, so the dereference below always finds a value.
            if (key.str() != "distance") {
                fail(at, "unknown key " + std::string(key.str()) + " in [ble]");
            } else if (!value.is_number() || !(value.value<double>().value_or(0) >= 0.01)
                       || !(value.value<double>().value_or(0) <= 655)) {
                fail(at, "distance must be a number of metres from 0.01 to 655");
            } else {
                out_.ble_distance_m = *value.value<double>();
            }
        }
    }

    // Claims the name and pin without looking for a clash, which holds because it runs before any
    // entry of the file and its callers pass distinct names and pins. The parts are active low.
    void add_default(part_kind kind, const std::string &name, board_pin pin) {
        wiring_entry e;
        e.kind = kind;
        e.name = name;
        e.pin = pin;
        e.active_high = false;
        names_.insert(name);
        // One integer stands for port and pin: port 0 pin 28 is 28, port 1 pin 2 is 34. pin_of
        // must build its key the same way.
        pins_[pin.port * 32 + pin.pin] = name;
        out_.entries.push_back(e);
    }

    // A missing key is reported at the line of the entry, as there is no value to point at. The
    // null answer can go straight into string_of, integer_of or pin_of, which take null as a
    // failure already reported.
    const toml::node *need(const toml::table &t, const char *key) {
        const toml::node *n = t.get(key);
        if (n == nullptr) fail(line_of(t), std::string("missing key ") + key);
        return n;
    }

    bool string_of(const toml::node *n, const char *key, std::string &out) {
        if (n == nullptr) return false;
        if (!n->is_string()) {
            fail(line_of(*n), std::string(key) + " must be a string");
            return false;
        }
        out = n->as_string()->get();
        return true;
    }

    // Both bounds are inclusive. `out` is written before the range check, so callers may use it
    // only when the answer is true.
    bool integer_of(const toml::node *n, const char *key, int64_t lo, int64_t hi, int64_t &out) {
        if (n == nullptr) return false;
        if (!n->is_integer()) {
            fail(line_of(*n), std::string(key) + " must be an integer");
            return false;
        }
        out = n->as_integer()->get();
        if (out < lo || out > hi) {
            // The longest text, two 20-character numbers with " must be " and " to ", takes 53
            // characters and the NUL, so it fits.
            char range[64];
            snprintf(range, sizeof range, " must be %lld to %lld", (long long)lo, (long long)hi);
            fail(line_of(*n), std::string(key) + range);
            return false;
        }
        return true;
    }

    // An array of integers in [lo, hi]; `what` names its elements in the message.
    bool integers_of(
        const toml::node &n, const char *key, const char *what, int64_t lo, int64_t hi, std::vector<int64_t> &out) {
        if (!n.is_array()) {
            fail(line_of(n), std::string(key) + " must be an array of " + what);
            return false;
        }
        for (const toml::node &v : *n.as_array()) {
            int64_t x = 0;
            // Passing the element itself makes the message point at the line of the bad value,
            // which matters in an array spread over several lines. Values before it stay in `out`.
            if (!integer_of(&v, key, lo, hi, x)) return false;
            out.push_back(x);
        }
        return true;
    }

    // A pin by name, claimed for the entry `owner`.
    board_pin pin_of(const toml::node *n, const char *key, const std::string &owner) {
        std::string text;
        if (!string_of(n, key, text)) return board_pin{};
        board_pin pin = pin_by_name(text);
        // `n` cannot be null from here on, since string_of refuses null.
        int line = line_of(*n);
        if (!pin.valid()) {
            fail(line, std::string(key) + ": no pin named " + text);
            return board_pin{};
        }
        if (const char *use = pin_board_use(pin)) {
            fail(line, std::string(key) + ": " + text + " is " + use);
            return board_pin{};
        }
        // Claims are compared by pin number, not by the text in the file. The DK's parts are in
        // the map already, so port 0 pin 28 is refused for an entry unless `dk_leds = false`.
        auto taken = pins_.find(pin.port * 32 + pin.pin);
        if (taken != pins_.end()) {
            fail(line, std::string(key) + ": pin " + pin_name(pin) + " is already wired to " + taken->second);
            return board_pin{};
        }
        // The claim takes effect at once, so an encoder whose pin_b repeats its pin_a is refused
        // as already wired to itself.
        pins_[pin.port * 32 + pin.pin] = owner;
        return pin;
    }

    // An absent key is a success that leaves the fallback in `out`.
    bool active_of(const toml::table &t, bool fallback_high, bool &out) {
        const toml::node *n = t.get("active");
        out = fallback_high;
        if (n == nullptr) return true;
        std::string v;
        if (!string_of(n, "active", v)) return false;
        if (v != "low" && v != "high") {
            fail(line_of(*n), "active must be \"low\" or \"high\"");
            return false;
        }
        out = v == "high";
        return true;
    }

    // Appends the entry only after every check has passed. Unknown keys are refused first, before
    // any name or pin is claimed.
    void read_entry(const std::string &kind, const toml::table &t) {
        const std::set<std::string> &keys = entry_keys.at(kind);
        for (auto &&[key, node] : t) {
            if (keys.count(std::string(key.str())) == 0) {
                fail((int)key.source().begin.line, "unknown key " + std::string(key.str()) + " in [[" + kind + "]]");
                return;
            }
        }
        wiring_entry e;
        e.line = line_of(t);
        if (!string_of(need(t, "name"), "name", e.name)) return;
        if (e.name.empty()) {
            fail(line_of(*t.get("name")), "name must not be empty");
            return;
        }
        // The insert both tests and claims the name. Names are shared by all kinds of entry and
        // the DK's parts, so an [[i2c]] entry cannot be called LED0 while the DK's LEDs are on.
        if (!names_.insert(e.name).second) {
            fail(line_of(*t.get("name")), "name " + e.name + " is used twice");
            return;
        }
        if (kind == "button" || kind == "led") {
            e.kind = kind == "button" ? part_kind::button : part_kind::led;
            // Without `active`, a [[led]] is active high and a [[button]] active low. The DK's own
            // LEDs from add_default are active low, so the two sorts of LED differ by default.
            if (!active_of(t, kind == "led", e.active_high)) return;
            e.pin = pin_of(need(t, "pin"), "pin", e.name);
            if (!e.pin.valid()) return;
        } else if (kind == "encoder") {
            e.kind = part_kind::encoder;
            e.pin = pin_of(need(t, "pin_a"), "pin_a", e.name);
            if (!e.pin.valid()) return;
            e.pin_b = pin_of(need(t, "pin_b"), "pin_b", e.name);
            if (!e.pin_b.valid()) return;
            if (t.get("switch") != nullptr) {
                e.push = pin_of(t.get("switch"), "switch", e.name);
                if (!e.push.valid()) return;
            }
        } else if (kind == "i2c") {
            read_i2c(t, e);
            // read_i2c and read_spi return nothing, so the recorded error is the only sign that
            // `e` is incomplete and must not be added.
            if (failed()) return;
        } else {
            read_spi(t, e);
            if (failed()) return;
        }
        out_.entries.push_back(e);
    }

    // The model is read first because it decides which other keys and which addresses are allowed.
    void read_i2c(const toml::table &t, wiring_entry &e) {
        std::string model;
        if (!string_of(need(t, "model"), "model", model)) return;
        const toml::node *model_node = t.get("model");
        if (model != "registers" && model != "tmp102" && model != "ssd1306") {
            fail(line_of(*model_node), "model must be \"registers\", \"tmp102\" or \"ssd1306\"");
            return;
        }
        e.kind = model == "registers" ? part_kind::registers
                 : model == "tmp102"  ? part_kind::tmp102
                                      : part_kind::ssd1306;
        // Keys of the other model are refused.
        const char *foreign[] = {"size", "initial", "temperature"};
        for (const char *k : foreign) {
            // `size` and `initial` belong to "registers" and `temperature` to "tmp102"; an
            // "ssd1306" takes none of the three. entry_keys cannot tell these apart, since it
            // lists the keys of all I2C models together.
            bool registers_key = strcmp(k, "temperature") != 0;
            bool allowed = registers_key ? e.kind == part_kind::registers : e.kind == part_kind::tmp102;
            if (t.get(k) != nullptr && !allowed) {
                fail(line_of(*t.get(k)), std::string("unknown key ") + k + " for model " + model);
                return;
            }
        }
        int64_t address = 0;
        const toml::node *an = need(t, "address");
        // 0x00-0x07 and 0x78-0x7F are reserved by the I2C bus standard.
        if (!integer_of(an, "address", 0x08, 0x77, address)) return;
        if (e.kind == part_kind::tmp102 && (address < 0x48 || address > 0x4B)) {
            fail(line_of(*an), "address: a TMP102 answers at 0x48 to 0x4B only");
            return;
        }
        if (e.kind == part_kind::ssd1306 && address != 0x3C && address != 0x3D) {
            fail(line_of(*an), "address: an SSD1306 answers at 0x3C or 0x3D only");
            return;
        }
        // All I2C entries share one address space, whatever their model: a "registers" chip at
        // 0x48 blocks a TMP102 there.
        auto taken = addresses_.find((int)address);
        if (taken != addresses_.end()) {
            char text[80];
            snprintf(text, sizeof text, "address 0x%02X is already used by ", (unsigned)address);
            fail(line_of(*an), text + taken->second);
            return;
        }
        addresses_[(int)address] = e.name;
        e.address = (uint8_t)address;
        if (e.kind == part_kind::registers) {
            // A chip without `size` has 256 registers. The size must be settled before `initial`
            // is read, which is checked against it: with `size = 4`, five values are refused,
            // while three are accepted.
            int64_t size = 256;
            if (t.get("size") != nullptr && !integer_of(t.get("size"), "size", 1, 256, size)) return;
            e.size = (unsigned)size;
            if (const toml::node *init = t.get("initial")) {
                std::vector<int64_t> values;
                if (!integers_of(*init, "initial", "register values", 0, 255, values)) return;
                if (values.size() > e.size) {
                    fail(line_of(*init), "initial holds more values than the chip has registers");
                    return;
                }
                e.initial.assign(values.begin(), values.end());
            }
        } else if (const toml::node *tn = t.get("temperature")) {
            if (!tn->is_number()) {
                fail(line_of(*tn), "temperature must be a number");
                return;
            }
            // An integer such as `temperature = 25` is converted, as as_floating_point() would
            // give null for it.
            e.celsius = tn->is_integer() ? (double)tn->as_integer()->get() : tn->as_floating_point()->get();
            // Stated as "not inside the range" so that nan is refused along with values that are
            // too low or too high.
            if (!(e.celsius >= TMP102_MIN_C && e.celsius <= TMP102_MAX_C)) {
                fail(line_of(*tn), "temperature must be -55 to 150 (C), the sensor's range");
                return;
            }
        }
    }

    void read_spi(const toml::table &t, wiring_entry &e) {
        std::string model;
        if (!string_of(need(t, "model"), "model", model)) return;
        if (model != "spi_probe" && model != "sd_card" && model != "st7789" && model != "ili9341") {
            fail(line_of(*t.get("model")), "model must be \"spi_probe\", \"sd_card\", \"st7789\" or \"ili9341\"");
            return;
        }
        e.kind = model == "sd_card"   ? part_kind::sd_card
                 : model == "st7789"  ? part_kind::st7789
                 : model == "ili9341" ? part_kind::ili9341
                                      : part_kind::spi_probe;
        bool panel = e.kind == part_kind::st7789 || e.kind == part_kind::ili9341;
        // Keys of another model are refused.
        for (const char *k : {"replies", "image", "present", "version", "write_error", "read_error_block",
                 "remove_during_block", "dc", "reset"}) {
            // Sorts each key to its owner: `replies` to the probe, `dc` and `reset` to the two
            // display panels, the rest to the SD card. So `image` on an "st7789" is refused as
            // unknown for that model.
            bool mine = strcmp(k, "replies") == 0                         ? e.kind == part_kind::spi_probe
                        : strcmp(k, "dc") == 0 || strcmp(k, "reset") == 0 ? panel
                                                                          : e.kind == part_kind::sd_card;
            if (t.get(k) != nullptr && !mine) {
                fail(line_of(*t.get(k)), std::string("unknown key ") + k + " for model " + model);
                return;
            }
        }
        e.pin = pin_of(need(t, "cs"), "cs", e.name);
        if (!e.pin.valid()) return;
        // Both pins are optional and share fields with the encoder: `dc` is stored in pin_b, where
        // an encoder has its second pin, and `reset` in push, where it has its switch. Readers of
        // these fields must look at `kind` first.
        for (const char *k : {"dc", "reset"}) {
            const toml::node *n = t.get(k);
            if (n == nullptr) continue;
            board_pin p = pin_of(n, k, e.name);
            if (!p.valid()) return;
            (strcmp(k, "dc") == 0 ? e.pin_b : e.push) = p;
        }
        if (e.kind == part_kind::sd_card) {
            read_sd_card(t, e.sd);
            return;
        }
        // Only a "spi_probe" can still have this key here, as the loop above refused it for the
        // other models.
        if (const toml::node *r = t.get("replies")) {
            std::vector<int64_t> frames;
            if (!integers_of(*r, "replies", "frames", 0, 0x1FF, frames)) return;
            e.replies.assign(frames.begin(), frames.end());
        }
    }

    // An absent key answers true and leaves `out` alone, so the default comes from whoever
    // initialised it.
    bool bool_of(const toml::table &t, const char *key, bool &out) {
        const toml::node *n = t.get(key);
        if (n == nullptr) return true;
        if (!n->is_boolean()) {
            fail(line_of(*n), std::string(key) + " must be true or false");
            return false;
        }
        out = n->as_boolean()->get();
        return true;
    }

    // An SD card: its image (a path relative to the wiring file's folder), whether it is in its slot at
    // power-up, its version and faults. The image must be one a card can hold.
    void read_sd_card(const toml::table &t, sd_card_slot_config &sd) {
        const toml::node *image = need(t, "image");
        if (!string_of(image, "image", sd.image)) return;
        if (!sd.image.empty() && sd.image[0] != '/') {
            // With the wiring file at boards/a.toml, `image = "card.img"` becomes boards/card.img.
            // A path without a slash leaves the image name as it is, relative to the working
            // directory.
            size_t slash = path_.rfind('/');
            if (slash != std::string::npos) sd.image = path_.substr(0, slash + 1) + sd.image;
        }
        int64_t v = 2;
        if (t.get("version") != nullptr && !integer_of(t.get("version"), "version", 1, 2, v)) return;
        sd.version = (int)v;
        if (!bool_of(t, "present", sd.present) || !bool_of(t, "write_error", sd.faults.write_error)) return;
        // An absent key and an explicit 0 both store 0, so the two cannot be told apart
        // afterwards.
        int64_t n = 0;
        if (t.get("read_error_block") != nullptr
            && !integer_of(t.get("read_error_block"), "read_error_block", 0, INT64_MAX, n))
            return;
        sd.faults.read_error_block = (uint64_t)n;
        // `n` still holds the read_error_block value. Without this reset, `read_error_block = 7`
        // alone would also set remove_during_block to 7.
        n = 0;
        if (t.get("remove_during_block") != nullptr
            && !integer_of(t.get("remove_during_block"), "remove_during_block", 0, INT64_MAX, n))
            return;
        sd.faults.remove_during_block = (uint64_t)n;
        std::string why;
        // Opened just to check it: the image is released on return, the geometry is dropped, and
        // the entry keeps the path.
        std::unique_ptr<sd_card_image> contents = sd_card_image_open(sd.image.c_str(), &why);
        sd_card_geometry geometry;
        const char *unfit =
            contents == nullptr ? nullptr : sd_card_geometry_of(contents->size(), sd.version, &geometry);
        // `unfit` is null both when the geometry is fine and when the image did not open, so
        // `contents` has to be tested as well. The message uses `why` in the one case and the path
        // with `unfit` in the other.
        if (contents == nullptr || unfit != nullptr) {
            fail(line_of(*image), "image " + (contents == nullptr ? why : sd.image + ": " + unfit));
        }
    }

    const std::string &path_;
    wiring &out_;
    std::string error_;
    std::set<std::string> names_;
    std::map<int, std::string> pins_;  // port * 32 + pin -> the name of what is wired there
    // I2C address -> the name of the entry that answers there.
    std::map<int, std::string> addresses_;
};
}  // namespace

// On failure `out` is a fresh wiring{} and `error` holds the reason; on success `error` is left as
// it was.
bool wiring_parse(std::string_view text, const std::string &path, wiring &out, std::string &error) {
    out = wiring{};
    // toml++ takes only text its grammar check passed: it is not sound on every malformed text.
    int line = 0;
    std::string readable, reason;
    if (!toml_syntax_check(text, readable, line, reason)) {
        error = path + ":" + std::to_string(line) + ": " + reason;
        return false;
    }
    // What gets parsed is `readable`, the text the check produced, not `text` itself.
    toml::parse_result result = toml::parse(readable, path);
    if (!result) {
        error = path + ":" + std::to_string(result.error().source().begin.line) + ": "
                + std::string(result.error().description());
        return false;
    }
    reader r(path, out);
    r.read(result.table());
    if (r.failed()) {
        error = r.error();
        // The reader may have added the DK's parts and some entries before it failed, so they are
        // dropped here.
        out = wiring{};
        return false;
    }
    return true;
}

// If the file cannot be opened or read, `out` is not touched, whereas a file that fails to parse
// resets it.
bool wiring_parse_file(const std::string &path, wiring &out, std::string &error) {
    FILE *f = fopen(path.c_str(), "rb");
    if (f == nullptr) {
        error = path + ": " + strerror(errno);
        return false;
    }
    std::string text;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, f)) > 0) text.append(buf, n);
    // fread answers 0 at the end of the file and on an error alike. ferror tells them apart and
    // must be asked before fclose ends the stream.
    bool read_error = ferror(f) != 0;
    fclose(f);
    if (read_error) {
        error = path + ": cannot be read";
        return false;
    }
    return wiring_parse(text, path, out, error);
}

// Goes through wiring_parse so that the DK's parts are built in one place. The error text is
// dropped, and a refused text would come back as a plain wiring{}.
wiring wiring_defaults(void) {
    wiring w;
    std::string unused;
    wiring_parse("", "", w, unused);
    return w;
}
