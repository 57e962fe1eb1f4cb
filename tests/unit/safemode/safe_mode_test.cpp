// Safe mode: the console explanation for each reason, the saved word's guard, the start-up window and
// the reset into safe mode.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <thread>
#include <vector>

#include "rtos/kernel.h"
#include "sim/devices/gpio.h"
#include "sim/rtos/sim.h"
#include "supervisor/port.h"
#include "supervisor/safe_mode.h"
#include "supervisor/serial.h"

namespace {
// Checks what safe mode prints, how its saved word is recognised, how the start-up window behaves
// and what a reset into safe mode does. The code under test reaches the board through two hooks: a
// display writer that collects the text here, and a table of functions that answer for the boot
// button and the reset reason. A test sets those answers in the globals below, makes the call, and
// then looks at the text, the LED levels noted at the button polls, or the way a child process
// ended. SetUp puts these globals and the current reason back before each test.
std::string terminal;  // what reached the console (through the display writer)

// The board's answers, set per test.
mcu_reset_reason_t reset_reason = RESET_REASON_UNKNOWN;
int press_button_after_polls = -1;  // -1: never pressed
std::vector<int> led_levels;        // the status pin's level at each poll of the boot button

void terminal_write(const char *text, size_t length) { terminal.append(text, length); }
mcu_reset_reason_t test_reset_reason(void) { return reset_reason; }
bool test_boot_button_pressed(void) {
    // Noted before the answer is worked out, so the poll that reports the press is recorded as
    // well.
    led_levels.push_back(sim_gpio_output_level(0, 28));
    if (press_button_after_polls < 0) return false;
    // Compares first and then counts down. With 1, the first poll sees 1 and says no, the second
    // sees 0 and says yes, and the value is then -1, which means not pressed from there on.
    return press_button_after_polls-- == 0;
}
const safe_mode_board_t test_board = {test_boot_button_pressed, test_reset_reason};

constexpr const char *crash_head = "\r\nYou are in safe mode because:\r\nOndrel core code crashed hard. Whoops!\r\n";
constexpr const char *crash_tail =
    "\r\nPlease file an issue with your program at https://github.com/quenmark/ondrel/issues."
    "\r\nPress reset to exit safe mode.\r\n";

std::string message(safe_mode_t reason) {
    // Emptied first, so the returned text comes from this one call.
    terminal.clear();
    print_safe_mode_message(reason);
    return terminal;
}

class SafeMode : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // The port and the hooks are set up once for the whole suite; the hooks point at objects
        // that last as long as the program.
        port_init();
        serial_display_writer = terminal_write;
        safe_mode_board = &test_board;
    }
    void SetUp() override {
        // The current reason is global state, and a value left by an earlier test would change
        // what the next one sees.
        set_safe_mode(SAFE_MODE_NONE);
        reset_reason = RESET_REASON_UNKNOWN;
        press_button_after_polls = -1;
        led_levels.clear();
        terminal.clear();
    }
};

TEST_F(SafeMode, PlainReasonsPrintTheirTextInTheFrame) {
    const struct {
        safe_mode_t reason;
        const char *text;
    } cases[] = {
        {SAFE_MODE_BROWNOUT, "Power dipped. Make sure you are providing enough power."},
        {SAFE_MODE_NO_ONDREL, "ONDREL drive could not be found or created."},
        {SAFE_MODE_PROGRAMMATIC, "The `microcontroller` module was used to boot into safe mode."},
        {SAFE_MODE_STACK_OVERFLOW, "Stack overflow. Increase stack size."},
        {SAFE_MODE_USB_BOOT_DEVICE_NOT_INTERFACE_ZERO, "Boot device must be first (interface #0)."},
        {SAFE_MODE_USB_TOO_MANY_ENDPOINTS, "USB devices need more endpoints than are available."},
        {SAFE_MODE_USB_TOO_MANY_INTERFACE_NAMES, "USB devices specify too many interface names."},
        {SAFE_MODE_USER, "You pressed the reset button during boot."},
        {SAFE_MODE_WATCHDOG, "Internal watchdog timer expired."},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(message(c.reason),
            std::string("\r\nYou are in safe mode because:\r\n") + c.text + "\r\nPress reset to exit safe mode.\r\n")
            << "reason " << (int)c.reason;
    }
}

TEST_F(SafeMode, CrashReasonsAskForAReport) {
    const struct {
        // An int, not the enum, so that the table can also hold numbers with no named reason, such
        // as 19 and 255.
        int reason;
        const char *text;
    } cases[] = {
        {SAFE_MODE_FLASH_WRITE_FAIL, "Failed to write internal flash."},
        {SAFE_MODE_GC_ALLOC_OUTSIDE_VM, "Heap allocation when VM not running."},
        {SAFE_MODE_HARD_FAULT, "Hard fault: memory access or instruction error."},
        {SAFE_MODE_INTERRUPT_ERROR, "Interrupt error."},
        {SAFE_MODE_MANUAL, "Unknown reason."},
        {SAFE_MODE_NLR_JUMP_FAIL, "NLR jump failed. Likely memory corruption."},
        {SAFE_MODE_NO_HEAP, "Unable to allocate to the heap."},
        {SAFE_MODE_SAFEMODE_PY_ERROR, "Unknown reason."},
        {SAFE_MODE_SDK_FATAL_ERROR, "Third-party firmware fatal error."},
        {19, "Unknown reason."},  // beyond the table
        {255, "Unknown reason."},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(message((safe_mode_t)c.reason), std::string(crash_head) + c.text + crash_tail)
            << "reason " << c.reason;
    }
}

TEST_F(SafeMode, NoReasonPrintsNothing) { EXPECT_EQ(message(SAFE_MODE_NONE), ""); }

TEST_F(SafeMode, GuardIsBitsOutsideTheReason) {
    safe_mode_on_next_reset(SAFE_MODE_PROGRAMMATIC);  // not retained on this board: nothing to observe
    // The guard fills bits 24-31 (0xAD) and bits 0-7 (0xAF), and the reason sits in bits 8-15.
    // Reason 10 gives 0xAD000AAF, which still counts as guarded.
    const uint32_t guard = 0xAD0000AF;
    EXPECT_TRUE(safe_mode_word_is_guarded(guard));
    EXPECT_TRUE(safe_mode_word_is_guarded(guard | (10u << 8)));
    EXPECT_TRUE(safe_mode_word_is_guarded(guard | 0x00FF0000u));  // bits 16-23 play no part
    // One wrong bit in either guard byte is enough to reject the word: here 0xAF becomes 0xAE, and
    // in the next check 0xAD becomes 0x2D.
    EXPECT_FALSE(safe_mode_word_is_guarded(guard ^ 0x01u));
    EXPECT_FALSE(safe_mode_word_is_guarded(guard ^ 0x80000000u));
    EXPECT_FALSE(safe_mode_word_is_guarded(10u << 8));
    EXPECT_FALSE(safe_mode_word_is_guarded(0));
}

// Consecutive equal levels merged: the phases the light went through.
std::vector<int> phases(const std::vector<int> &levels) {
    std::vector<int> out;
    for (int l : levels) {
        // Levels 0 0 1 1 0 become 0 1 0, so the result does not depend on how often the button was
        // polled in a phase.
        if (out.empty() || out.back() != l) out.push_back(l);
    }
    return out;
}

TEST_F(SafeMode, WindowBlinksYellowAndEndsWithNoReason) {
    set_safe_mode(SAFE_MODE_USER);  // the window starts from no reason
    EXPECT_EQ(wait_for_safe_mode_reset(), SAFE_MODE_NONE);
    EXPECT_EQ(get_safe_mode(), SAFE_MODE_NONE);
    // The LED is lit when its pin is low; it starts lit and alternates, lit at least twice.
    std::vector<int> seen = phases(led_levels);
    // Lit, dark, lit is the shortest sequence that shows the light on twice.
    ASSERT_GE(seen.size(), 3u);
    EXPECT_EQ(seen[0], 0);
    int lit = 0;
    for (size_t i = 0; i < seen.size(); i++) {
        // Even phases must be low (lit) and odd ones high (dark), which also proves that the
        // levels are only ever 0 and 1.
        EXPECT_EQ(seen[i], (int)(i % 2)) << "phase " << i;
        lit += seen[i] == 0;
    }
    EXPECT_GE(lit, 2);
    EXPECT_LE(lit, 5);
    // Read from the pin itself, because the last recorded level dates from the last poll, before
    // the window closed.
    EXPECT_NE(sim_gpio_output_level(0, 28), 0);  // dark afterwards
}

TEST_F(SafeMode, BootButtonEndsTheWindowAtOnce) {
    press_button_after_polls = 1;
    EXPECT_EQ(wait_for_safe_mode_reset(), SAFE_MODE_USER);
    // Exactly two polls: the window closes on the one that sees the press and does not ask again.
    EXPECT_EQ(led_levels.size(), 2u);
    EXPECT_NE(sim_gpio_output_level(0, 28), 0);
}

TEST_F(SafeMode, NoWindowAfterResetsTheUserDidNotAskFor) {
    for (mcu_reset_reason_t r :
        {RESET_REASON_BROWNOUT, RESET_REASON_WATCHDOG, RESET_REASON_DEEP_SLEEP_ALARM, RESET_REASON_RESCUE_DEBUG}) {
        reset_reason = r;
        led_levels.clear();
        // Taken before the call, so an equal count afterwards shows that the LED pin was not
        // written at all. The empty level list shows that the button was not polled either.
        uint32_t writes = sim_gpio_write_count(0, 28);
        EXPECT_EQ(wait_for_safe_mode_reset(), SAFE_MODE_NONE) << "reset reason " << (int)r;
        EXPECT_TRUE(led_levels.empty());
        EXPECT_EQ(sim_gpio_write_count(0, 28), writes);
    }
}

using SafeModeDeathTest = SafeMode;

TEST_F(SafeModeDeathTest, ResetWhileBrownoutRestartsTheBoard) {
    // This style starts the test program afresh for the child and does not just fork, which
    // matters because threads may already be running here.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            sim_log_set_stderr(true);
            set_safe_mode(SAFE_MODE_BROWNOUT);
            reset_into_safe_mode(SAFE_MODE_NO_HEAP);
        },
        [](int status) { return WIFEXITED(status); }, "reboot");
}

TEST_F(SafeModeDeathTest, SecondFaultInSafeModeHalts) {
    // The faulting thread is detached because a halted thread never returns and a join would hang.
    // Half a second leaves a restart time to show itself. In the expected text, 7 is the new fault
    // and 8 is the reason already in force.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The fault runs on its own thread; the process ends with 7 only if it is still halted (a restart
    // would end it first).
    EXPECT_EXIT(
        {
            sim_log_set_stderr(true);
            set_safe_mode(SAFE_MODE_NO_ONDREL);
            std::thread([] { reset_into_safe_mode(SAFE_MODE_NLR_JUMP_FAIL); }).detach();
            usleep(500000);
            _exit(7);
        },
        ::testing::ExitedWithCode(7), "Already in safe mode\nReason: 7\nCurrent safe mode: 8\n");
}

}  // namespace
