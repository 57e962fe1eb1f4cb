// The control socket's protocol over a wired board: replies echo the id; bad requests get an error that
// names what is wrong and change nothing; the operations act on the parts, pins and buses.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "rtos/board.h"
#include "rtos/drivers/gpio.h"
#include "rtos/drivers/i2c.h"
#include "sim/devices/board_parts.h"
#include "sim/devices/gpio.h"
#include "sim/devices/uart0.h"
#include "sim/host/control_protocol.h"
#include "sim/host/wiring.h"

using json = nlohmann::json;

namespace {
// The parts are chosen for the error cases: regs has 8 registers, so 7 is the last valid index,
// and only the first three have a preset value; knob has no switch to press; temp is an I2C part
// of another model than regs.
const char wiring_text[] = R"(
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
[[encoder]]
name = "knob"
pin_a = "D3"
pin_b = "D4"
[[spi]]
name = "probe"
model = "spi_probe"
cs = "D10"
)";

// Pins, UART and parts are cleared before the wiring is attached, so each test begins with the
// same board and its own empty subscriptions.
class Control : public ::testing::Test {
protected:
    void SetUp() override {
        sim_gpio_reset();
        uart0_reset();
        board_parts_clear();
        wiring w;
        std::string error;
        ASSERT_TRUE(wiring_parse(wiring_text, "w.toml", w, error)) << error;
        wiring_attach(w);
    }
    // Parts and pins are state outside the fixture, so they are cleared here too, or later tests
    // in the same process would find them.
    void TearDown() override {
        board_parts_clear();
        sim_gpio_reset();
    }
    // Passed by reference to each request, so a subscribe lasts through the later requests of the
    // same test.
    control_subscriptions subs;
    // The last argument turns off exceptions: a reply that is not JSON parses to a discarded
    // value, which is no object and is recorded as a failure with the request's text. EXPECT is
    // used because ASSERT can't return from a function that has a result.
    json ask(const std::string &line) {
        json reply = json::parse(control_handle(line, subs), nullptr, false);
        EXPECT_TRUE(reply.is_object()) << line;
        return reply;
    }
};

TEST_F(Control, BadRequestsGetAnErrorNamingTheProblem) {
    // Several limits depend on the request itself. With 8 registers, a read from register 6 may
    // have a count of at most 8 - 6 = 2, and a write at register 7 has room for 8 - 7 = 1 value.
    struct {
        const char *request;
        const char *error;
    } cases[] = {
        {"{not json", "the request is not JSON"},
        {"[1, 2]", "the request must be a JSON object"},
        {R"({"id": 1})", "missing field \"op\""},
        {R"({"op": 7})", "field \"op\" must be a string"},
        {R"({"op": "fly"})", "field \"op\": unknown op fly"},
        {R"({"op": "press"})", "missing field \"device\""},
        {R"({"op": "press", "device": "nobody"})", "field \"device\": no device named nobody"},
        {R"({"op": "press", "device": "LED0"})", "field \"device\": LED0 is a led, not a button or encoder"},
        {R"({"op": "press", "device": "knob"})", "field \"device\": encoder knob has no switch"},
        {R"({"op": "set_pin", "pin": "P9_01", "level": 1})", "field \"pin\": no pin named P9_01"},
        {R"({"op": "set_pin", "pin": "D2", "level": 2})", "field \"level\" must be 0, 1 or null"},
        {R"({"op": "set_pin", "pin": "D2"})", "missing field \"level\""},
        {R"({"op": "turn", "device": "knob", "detents": 1.5})", "field \"detents\" must be an integer"},
        {R"({"op": "turn", "device": "knob", "detents": 2000000})", "field \"detents\" must be -1000000 to 1000000"},
        {R"({"op": "turn", "device": "knob", "detents": 1, "rate": 0})",
            "field \"rate\" must be above 0 and at most 100000 (detents per second)"},
        {R"({"op": "read_registers", "device": "regs", "register": 8})", "field \"register\" must be 0 to 7"},
        {R"({"op": "read_registers", "device": "regs", "register": 6, "count": 3})", "field \"count\" must be 1 to 2"},
        {R"({"op": "write_registers", "device": "regs", "register": 0, "values": [1, 300]})",
            "field \"values\" must be 0 to 255"},
        {R"({"op": "write_registers", "device": "regs", "register": 7, "values": [1, 2]})",
            "field \"values\" holds more than 1 values"},
        {R"({"op": "write_registers", "device": "temp", "register": 0, "values": [1]})",
            "field \"device\": temp is a tmp102, not a registers"},
        {R"({"op": "set_temperature", "device": "temp", "celsius": "hot"})", "field \"celsius\" must be a number"},
        {R"({"op": "set_temperature", "device": "temp", "celsius": 151})",
            "field \"celsius\" must be -55 to 150, the sensor's range"},
        {R"({"op": "spi_replies", "device": "probe", "frames": [512]})", "field \"frames\" must be 0 to 511"},
        {R"({"op": "uart_send", "bytes": "abc"})", "field \"bytes\" must be an array of integers"},
        {R"({"op": "bus_counters", "bus": "can"})", "field \"bus\" must be \"i2c\", \"spi\" or \"uart\""},
        {R"({"op": "subscribe", "events": ["audio"]})",
            "field \"events\" must be an array of \"pins\", \"leds\", \"uart\" and \"frames\""},
    };
    for (const auto &c : cases) {
        json reply = ask(c.request);
        EXPECT_EQ(reply["ok"], false) << c.request;
        EXPECT_EQ(reply["error"], c.error) << c.request;
    }
    // Nothing changed: the registers, the pins and the subscriptions are as they were.
    EXPECT_EQ(ask(R"({"op": "read_registers", "device": "regs", "register": 0, "count": 8})")["values"],
        json({10, 11, 12, 0, 0, 0, 0, 0}));
    // Port 1 pin 4 is the board's D2, which the refused set_pin requests named; -1 means that
    // nothing outside sets its level.
    EXPECT_EQ(sim_gpio_outside_level(1, 4), -1);
    EXPECT_FALSE(subs.pins || subs.leds || subs.uart);
}

// An id may be any JSON value, here a string and an object, and error replies carry it as well. A
// request without an id gets a reply without the field.
TEST_F(Control, RepliesEchoTheIdOfTheirRequest) {
    EXPECT_EQ(ask(R"({"op": "uptime", "id": "a-7"})")["id"], "a-7");
    json failed = ask(R"({"op": "fly", "id": {"n": 3}})");
    EXPECT_EQ(failed["id"], json({{"n", 3}}));
    EXPECT_EQ(failed["ok"], false);
    EXPECT_FALSE(ask(R"({"op": "uptime"})").contains("id"));
}

TEST_F(Control, ButtonsAndPinLevelsReachThePins) {
    // The pull-up makes the open contact read 1, so the press can show as a change to 0.
    gpio_pin_configure(&board_gpio_p0, 23, GPIO_INPUT | GPIO_PULL_UP);
    EXPECT_EQ(ask(R"({"op": "read_pin", "pin": "PUSH_BUTTON_1"})")["level"], 1);
    EXPECT_EQ(ask(R"({"op": "press", "device": "BUTTON1"})")["ok"], true);
    // The pin is asked for as P0_23 after being read as PUSH_BUTTON_1: both names, and the device
    // BUTTON1, lead to port 0 pin 23.
    json pin = ask(R"({"op": "read_pin", "pin": "P0_23"})");
    EXPECT_EQ(pin["level"], 0);
    EXPECT_EQ(pin["direction"], "input");
    EXPECT_EQ(pin["pull"], "up");
    EXPECT_EQ(pin["outside"], 0);
    ask(R"({"op": "release", "device": "BUTTON1"})");
    EXPECT_EQ(ask(R"({"op": "read_pin", "pin": "P0_23"})")["level"], 1);
    ask(R"({"op": "set_pin", "pin": "D2", "level": 1})");
    EXPECT_EQ(sim_gpio_input_level(1, 4), 1);
    // A null level takes the outside source away, which is different from setting 0: the outside
    // level returns to -1.
    ask(R"({"op": "set_pin", "pin": "D2", "level": null})");
    EXPECT_EQ(sim_gpio_outside_level(1, 4), -1);
}

TEST_F(Control, LedsAreOnAtTheirActiveLevel) {
    // Starting the output high keeps the LED dark, so the first read can expect it to be off.
    gpio_pin_configure(&board_gpio_p0, 29, GPIO_OUTPUT | GPIO_OUTPUT_INIT_HIGH);
    EXPECT_EQ(ask(R"({"op": "read_led", "device": "LED1"})")["on"], false);
    gpio_pin_set_raw(&board_gpio_p0, 29, 0);  // the DK's LEDs are active low
    EXPECT_EQ(ask(R"({"op": "read_led", "device": "LED1"})")["on"], true);
    json pin = ask(R"({"op": "read_pin", "pin": "LED1"})");
    // The pin reply gives the raw level, 0, while read_led above has already turned the same level
    // into "on".
    EXPECT_EQ(pin["direction"], "output");
    EXPECT_EQ(pin["driven"], 0);
}

TEST_F(Control, RegistersReadAndWrittenFromOutsideAreTheChipsOnTheBus) {
    // 171 and 205 are 0xAB and 0xCD, the bytes the firmware's I2C transfer must then find in
    // registers 5 and 6.
    EXPECT_EQ(ask(R"({"op": "write_registers", "device": "regs", "register": 5, "values": [171, 205]})")["ok"], true);
    uint8_t reg = 5, in[2] = {};
    // The first message sends the register number and the second, after a repeated start, reads
    // two bytes from there. Both belong to one transfer.
    i2c_msg msgs[2] = {{&reg, 1, I2C_MSG_WRITE}, {in, 2, I2C_MSG_READ | I2C_MSG_RESTART | I2C_MSG_STOP}};
    ASSERT_EQ(i2c_transfer(&board_i2c1, msgs, 2, 0x40), 0);
    EXPECT_EQ(in[0], 0xAB);
    EXPECT_EQ(in[1], 0xCD);
    json counters = ask(R"({"op": "bus_counters", "bus": "i2c"})")["counters"];
    EXPECT_EQ(counters["transactions"], 1);
    // One register number written and two bytes read make 3; address bytes are not counted. The
    // transaction count of 1 also shows that write_registers did not go over the bus.
    EXPECT_EQ(counters["bytes"], 3);
    // Registers of this model are 16 bits wide, so one register is one value here, not two bytes.
    EXPECT_EQ(ask(R"({"op": "read_registers", "device": "temp", "register": 1})")["values"], json({0x60A0}));
}

TEST_F(Control, SubscriptionsAreReplacedByEachSubscribe) {
    ask(R"({"op": "subscribe", "events": ["pins", "uart"]})");
    EXPECT_TRUE(subs.pins && subs.uart && !subs.leds);
    // An empty list is valid and ends all subscriptions, because each request replaces the whole
    // set instead of adding to it.
    ask(R"({"op": "subscribe", "events": []})");
    EXPECT_FALSE(subs.pins || subs.uart || subs.leds);
}

TEST_F(Control, RequestsOfEveryShapeGetAReplyAndNeverBreakTheBoard) {
    // Sampled: every op (but the knob's turn, whose valid requests may last long) with each of its fields
    // given values of every JSON type, some in range; each reply must be a JSON object saying ok or not.
    const char *ops[] = {"press", "release", "set_pin", "read_pin", "read_led", "read_registers", "write_registers",
        "set_temperature", "spi_transactions", "spi_replies", "uart_send", "uart_output", "bus_counters", "subscribe",
        "devices", "uptime", "nothing"};
    const char *fields[] = {"device", "pin", "level", "register", "count", "values", "celsius", "clear", "frames",
        "data", "bytes", "bus", "events", "id"};
    // Includes numbers that are hard to convert: the largest unsigned 64-bit integer, which no
    // signed one can hold, and -1e300, far outside every integer type.
    const json values[] = {nullptr, true, 0, 1, -1, 255, 256, 7, 18446744073709551615ull, -9223372036854775807ll, 0.5,
        -1e300, "", "regs", "temp", "probe", "BUTTON2", "knob", "LED3", "D2", "P1_15", "i2c", "pins", json::array(),
        json::array({1, 2, 3}), json::array({"pins", "leds"}), json::array({-1}), json::object(),
        json({{"op", "press"}})};
    // A fixed seed gives the same 3000 requests on every run, so a failure can be repeated.
    uint32_t seed = 12345;
    auto next = [&](uint32_t n) {
        seed = seed * 1103515245u + 12345u;
        // The low bits of a generator modulo a power of two repeat after short periods, so the
        // lowest 8 are dropped before the remainder is taken.
        return (seed >> 8) % n;
    };
    for (int i = 0; i < 3000; i++) {
        json rq = {{"op", ops[next(sizeof ops / sizeof *ops)]}};
        // Adds 0 to 3 fields. A field drawn twice keeps its last value, and the op stays as drawn
        // because "op" is not among the fields.
        for (uint32_t f = next(4); f > 0; f--) {
            rq[fields[next(sizeof fields / sizeof *fields)]] = values[next(sizeof values / sizeof *values)];
        }
        json reply = ask(rq.dump());
        ASSERT_TRUE(reply.contains("ok") && reply["ok"].is_boolean()) << rq.dump() << " -> " << reply.dump();
        if (reply["ok"] == false) {
            ASSERT_TRUE(reply["error"].is_string()) << rq.dump();
        }
    }
    // Deep nesting, as long as a request line may be, is refused before it is parsed; brackets in strings
    // do not count.
    json deep = ask("{\"op\": \"uptime\", \"id\": " + std::string(32000, '[') + std::string(32000, ']') + "}");
    EXPECT_EQ(deep["error"], "the request nests deeper than 64 levels");
    // Unclosed brackets are not JSON at all, so getting the nesting error instead of the "not
    // JSON" one shows that the depth is checked first.
    EXPECT_EQ(ask(std::string(32000, '['))["error"], "the request nests deeper than 64 levels");
    // The string holds 1000 brackets, far above the limit of 64, and then an escaped quote. The
    // depth check must not take that quote for the end of the string.
    deep = ask("{\"op\": \"uptime\", \"id\": [\"" + std::string(1000, '[') + "\\\"\"]}");
    EXPECT_EQ(deep["ok"], true);
    EXPECT_EQ(deep["id"], json::array({std::string(1000, '[') + "\""}));
    // The sampled uart_send requests may have left bytes behind, and TearDown does not reset the
    // UART.
    uart0_reset();
}

TEST_F(Control, EventsCarryTheBoardsTicks) {
    // Port 0 and pin 28 become the name P0_28, and the level -1 becomes null. Parsed objects are
    // compared, so the order of the fields in the text does not matter.
    EXPECT_EQ(json::parse(control_pin_event(0, 28, -1, 1234)),
        json({{"event", "pin"}, {"ticks", 1234}, {"pin", "P0_28"}, {"level", nullptr}}));
    EXPECT_EQ(json::parse(control_led_event("LED0", true, 5)),
        json({{"event", "led"}, {"ticks", 5}, {"device", "LED0"}, {"on", true}}));
}
}  // namespace
