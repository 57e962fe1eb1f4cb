// USB device set-up on the simulated USB stack: identity, which classes the channel switches register,
// bus power, and the console channel as the console layer uses it (reads, the interrupt character,
// the receive queue's limit).
#include <gtest/gtest.h>
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <stdio.h>
#include <unistd.h>

#include <string>

#include "common-hal/usb_cdc/__init__.h"
#include "py/state.h"
#include "rtos/kernel.h"
#include "shared/runtime/interrupt_char.h"
#include "shared-bindings/usb_cdc/Serial.h"
#include "shared-bindings/usb_cdc/__init__.h"
#include "sim/devices/console.h"
#include "sim/rtos/sim.h"
#include "sim/rtos/usb_sim.h"
#include "supervisor/port.h"
#include "supervisor/serial.h"
#include "supervisor/shared/status_bar.h"
#include "supervisor/usb.h"
#include "ports/zephyr-ondrel/supervisor/usb_disk.h"

// The interrupt character is the firmware's own (shared/runtime/interrupt_char.cpp): armed by the test, it
// makes the keyboard interrupt pending.
bool keyboard_interrupt_pending() {
    // The exceptions are compared by address, so another pending exception, such as the one for a
    // reload, does not count.
    return HV_STATE_THREAD(hv_pending_exception) == HV_OBJ_FROM_PTR(&HV_STATE_VM(hv_kbd_exception));
}

namespace {
// Waits (bounded) for the USB stack's thread to act on bus power.
bool wait_enabled(bool on) {
    // Up to 500 sleeps of 10 ms, about five seconds. The state is read once more after the loop,
    // so a change during the last sleep still counts.
    for (int i = 0; i < 500 && sim_usb_enabled() != on; i++) k_msleep(10);
    return sim_usb_enabled() == on;
}

void inject(const std::string &bytes) { sim_cdc_acm_inject(0, (const uint8_t *)bytes.data(), bytes.size()); }

// A log that cannot be opened reads as empty, which would satisfy a check that a line is absent.
// The tests therefore pair such checks with a line that must be there.
std::string read_log(const char *path) {
    std::string text;
    FILE *f = fopen(path, "r");
    if (f == nullptr) return text;
    int c;
    while ((c = fgetc(f)) != EOF) text += (char)c;
    fclose(f);
    return text;
}

class Usb : public ::testing::Test {
protected:
    char log_path[64] = "/tmp/ondrel-usb-log-XXXXXX";

    void SetUp() override {
        // mkstemp() replaces the X's in log_path itself. Each test gets a new fixture object and
        // with it a fresh template.
        int fd = mkstemp(log_path);
        close(fd);
        sim_log_open(log_path);
        HV_STATE_THREAD(hv_pending_exception) = HV_OBJ_NULL;
    }
    void TearDown() override {
        // The simulated stack is reset before its disk is unregistered. Left registered, the disk
        // would make the next usb_init() fail with -114, as the set-up failure test shows.
        // Restoring the defaults keeps a test's channel switches from reaching the next one.
        sim_usb_reset();
        disk_access_unregister(&usb_msc_disk);
        usb_set_defaults();
        serial_init();
        unlink(log_path);
    }
};

TEST_F(Usb, DefaultsGiveTheConsoleAndTheDrive) {
    usb_init();
    serial_init();
    EXPECT_TRUE(sim_usb_class_registered("cdc_acm_0"));
    EXPECT_FALSE(sim_usb_class_registered("cdc_acm_1"));
    EXPECT_TRUE(sim_usb_class_registered("msc_0"));
    const usbd_context *dev = sim_usb_device();
    ASSERT_NE(dev, nullptr);
    // Class EF, subclass 02, protocol 01 is USB's standard triple for a device that groups
    // interfaces into functions, as a serial channel beside a drive requires.
    EXPECT_EQ(dev->dev_class, 0xEF);
    EXPECT_EQ(dev->dev_subclass, 0x02);
    EXPECT_EQ(dev->dev_protocol, 0x01);
    EXPECT_EQ(dev->bcd_device, 0x0404);
    EXPECT_FALSE(dev->self_powered);
    ASSERT_NE(dev->fs_config, nullptr);
    // Bit 7 is set in every configuration descriptor; bit 6, which would mean self-powered, must
    // be clear.
    EXPECT_EQ(dev->fs_config->attributes, 0x80);
    EXPECT_EQ(dev->fs_config->max_power, 100);
    std::string strings;
    // Joining the descriptors into one string checks their order and that there are no others. The
    // language descriptor has no text and appears as a placeholder.
    for (const usbd_desc_node *d = dev->descriptors; d != nullptr; d = d->next) {
        strings += d->text != nullptr ? d->text : "<lang>";
        strings += ';';
    }
    EXPECT_EQ(strings, "<lang>;Nordic Semiconductor;nRF5340 DK;");
    // Bus power is detected, so the message callback enables the device.
    EXPECT_TRUE(wait_enabled(true));
    EXPECT_NE(usb_cdc_console, nullptr);
    EXPECT_EQ(usb_cdc_data, nullptr);
    EXPECT_TRUE(serial_connected());

    std::string log = read_log(log_path);
    const char *lines[] = {"Initializing USB\n", "Adding language descriptor\n", "Adding Full-Speed configuration\n",
        "Registering Full-Speed cdc_acm class\n", "Setting self powered\n", "Registering callback\n", "usbd_init\n",
        "USB initialized\n"};
    size_t at = 0;
    for (const char *line : lines) {
        size_t found = log.find(line, at);
        EXPECT_NE(found, std::string::npos) << line << " in\n" << log;
        // Each search starts where the last line was found, so the lines must come in this order.
        // A missing line leaves the position alone, and those after it are still checked.
        if (found != std::string::npos) at = found;
    }
    // This line belongs to enabling directly from usb_init(); with bus power detection the message
    // callback does it instead.
    EXPECT_EQ(log.find("usbd enabled\n"), std::string::npos);
}

TEST_F(Usb, ASetUpFailureStopsThereAndLeavesNoDevice) {
    ASSERT_EQ(disk_access_register(&usb_msc_disk), 0);  // taken already: registering again fails
    usb_init();
    std::string log = read_log(log_path);
    EXPECT_NE(log.find("Failed to register disk access -114\n"), std::string::npos) << log;
    // The configuration comes after the disk registration, so its absence shows that set-up
    // stopped at the error.
    EXPECT_EQ(log.find("Adding Full-Speed configuration"), std::string::npos);
    EXPECT_EQ(sim_usb_device(), nullptr);
    EXPECT_FALSE(sim_usb_enabled());
}

TEST_F(Usb, WithoutBusPowerDetectionTheDeviceIsEnabledAtOnce) {
    sim_usb_set_vbus_detect(false);
    usb_init();
    // Checked without waiting: the device must be on by the time usb_init() returns.
    EXPECT_TRUE(sim_usb_enabled());
    EXPECT_NE(read_log(log_path).find("usbd enabled\n"), std::string::npos);
}

TEST_F(Usb, BusPowerComingAndGoingEnablesAndDisables) {
    usb_init();
    ASSERT_TRUE(wait_enabled(true));
    sim_usb_set_vbus(false);
    EXPECT_TRUE(wait_enabled(false));
    sim_usb_set_vbus(true);
    EXPECT_TRUE(wait_enabled(true));
}

TEST_F(Usb, TheChannelSwitchesDecideTheClasses) {
    // The switches are set before usb_init(), which registers the classes according to them.
    ASSERT_TRUE(common_hal_usb_cdc_enable(false, true));
    usb_init();
    serial_init();
    EXPECT_FALSE(sim_usb_class_registered("cdc_acm_0"));
    EXPECT_TRUE(sim_usb_class_registered("cdc_acm_1"));
    EXPECT_TRUE(sim_usb_class_registered("msc_0"));  // the drive is always offered
    EXPECT_EQ(usb_cdc_console, nullptr);
    EXPECT_NE(usb_cdc_data, nullptr);
    EXPECT_FALSE(serial_connected());
    // The cast makes the comparison hold even where the returned character is signed and 0xFF
    // would read as -1.
    EXPECT_EQ((uint8_t)serial_read(), 0xFF);
}

TEST_F(Usb, TheDataChannelTalksThroughItsPty) {
    ASSERT_TRUE(common_hal_usb_cdc_enable(true, true));
    usb_init();
    ASSERT_TRUE(wait_enabled(true));
    ASSERT_NE(usb_cdc_data, nullptr);
    const char *path = sim_cdc_acm_data_pty();
    ASSERT_NE(path, nullptr);
    int fd = open(path, O_RDWR | O_NOCTTY);
    ASSERT_GE(fd, 0);
    struct termios t;
    tcgetattr(fd, &t);
    // In the terminal's default line mode, the read of "ping" would wait for a newline and the
    // text would be echoed back into the channel as input.
    cfmakeraw(&t);
    tcsetattr(fd, TCSANOW, &t);
    int err = 0;
    common_hal_usb_cdc_serial_write(usb_cdc_data, (const uint8_t *)"ping", 4, &err);
    std::string got;
    // The bytes may arrive in pieces, so they are gathered for up to 100 polls of 50 ms.
    for (int i = 0; i < 100 && got.size() < 4; i++) {
        struct pollfd pfd = {fd, POLLIN, 0};
        char buf[16];
        if (poll(&pfd, 1, 50) == 1) {
            ssize_t n = read(fd, buf, sizeof buf);
            if (n > 0) got.append(buf, (size_t)n);
        }
    }
    EXPECT_EQ(got, "ping");
    ASSERT_EQ(write(fd, "pong", 4), 4);
    // The bytes cross the pty asynchronously; waiting until all four are there lets the read below
    // return them in one go.
    for (int i = 0; i < 100 && common_hal_usb_cdc_serial_get_in_waiting(usb_cdc_data) < 4; i++) k_msleep(10);
    uint8_t in[4];
    ASSERT_EQ(common_hal_usb_cdc_serial_read(usb_cdc_data, in, 4, &err), 4u);
    EXPECT_EQ(std::string((const char *)in, 4), "pong");
    close(fd);
}

TEST_F(Usb, ConsoleReadsTheReceivedBytesThen0xFF) {
    usb_init();
    serial_init();
    ASSERT_TRUE(wait_enabled(true));
    EXPECT_EQ((uint8_t)serial_read(), 0xFF);
    inject("ab");
    EXPECT_EQ(serial_bytes_available(), 2u);
    // Asked for readable (1) and writable (4), the console poll answers readable only, unlike the
    // channel's own poll, which reports both.
    EXPECT_EQ(hv_hal_stdio_poll(1 | 4), 1u);
    EXPECT_EQ(serial_read(), 'a');
    EXPECT_EQ(serial_read(), 'b');
    EXPECT_EQ((uint8_t)serial_read(), 0xFF);
}

TEST_F(Usb, AReceivedByteWakesTheIdleMainThread) {
    usb_init();
    serial_init();
    ASSERT_TRUE(wait_enabled(true));
    struct k_thread typist;
    k_thread_create(
        &typist, nullptr, 65536,
        [](void *, void *, void *) {
            // The delay gives the main thread time to go idle before the byte arrives.
            k_msleep(50);
            inject("w");
        },
        nullptr, nullptr, nullptr, 5, 0, K_NO_WAIT);
    // Idle for at most a minute: the byte ends the wait long before.
    int64_t start = k_uptime_get();
    // The fallback wake-up: 60 * 1024 ticks are one minute. If the byte fails to wake the thread,
    // the test resumes then and fails the 30-second check instead of hanging.
    port_interrupt_after_ticks(60 * 1024);
    port_idle_until_interrupt();
    EXPECT_LT(k_uptime_get() - start, 30000);
    // The thread object lives on this function's stack, so the thread must have ended before the
    // function returns.
    k_thread_join(&typist, K_FOREVER);
    EXPECT_EQ(serial_read(), 'w');
}

TEST_F(Usb, TheInterruptCharacterEmptiesTheQueueAndInterrupts) {
    usb_init();
    serial_init();
    ASSERT_TRUE(wait_enabled(true));
    hv_hal_set_interrupt_char(3);
    // With 3 armed, "xy" is queued, the 3 discards it without being queued itself, and "z" arrives
    // in an empty queue, leaving one byte.
    inject("xy\x03z");
    // TearDown() does not disarm the character, so each test that arms it does so itself.
    hv_hal_set_interrupt_char(-1);
    EXPECT_TRUE(keyboard_interrupt_pending());
    EXPECT_EQ(serial_bytes_available(), 1u);
    EXPECT_EQ(serial_read(), 'z');
}

TEST_F(Usb, AFullQueueLeavesTheRestInTheChannelUntilAReadMakesRoom) {
    usb_init();
    serial_init();
    ASSERT_TRUE(wait_enabled(true));
    std::string sent;
    for (int i = 0; i < 300; i++) sent += (char)('a' + i % 26);
    // Of the 300 bytes 128 fit the queue and 172 stay in the channel. The "!" sent next has to
    // line up behind those.
    inject(sent);
    EXPECT_EQ(serial_bytes_available(), 128u);  // the queue is full; the rest waits in the channel
    inject("!");
    // Reading makes room that the held bytes refill, so the count reaches zero only when the
    // channel is empty too.
    std::string got;
    while (serial_bytes_available() > 0) got += serial_read();
    EXPECT_EQ(got, sent + "!");  // nothing dropped, nothing reordered
    // 128 of the 200 bytes are queued and 72 held. The first reset drops the 128 and lets the 72
    // in; the second drops those.
    inject(std::string(200, 'q'));
    common_hal_usb_cdc_serial_reset_input_buffer(usb_cdc_console);
    EXPECT_EQ(serial_bytes_available(), 72u);  // the purge took the queued bytes; the held ones come in
    common_hal_usb_cdc_serial_reset_input_buffer(usb_cdc_console);
    inject("t");  // an emptied queue is not left paused
    EXPECT_EQ(serial_bytes_available(), 1u);
    EXPECT_EQ(serial_read(), 't');
}

TEST_F(Usb, AnInterruptCharacterQueuedBeforeArmingIsActedOnWhenAsked) {
    usb_init();
    serial_init();
    ASSERT_TRUE(wait_enabled(true));
    inject("xyz");
    hv_hal_set_interrupt_char(3);
    serial_handle_queued_interrupt_char();  // nothing to act on: the queue stays as it was
    EXPECT_FALSE(keyboard_interrupt_pending());
    hv_hal_set_interrupt_char(-1);
    std::string got;
    while (serial_bytes_available() > 0) got += serial_read();
    EXPECT_EQ(got, "xyz");
    // The literal is split because a hex escape takes every hex digit that follows: "\x03c" would
    // be the single character 0x3C.
    inject(
        "ab\x03"
        "c");  // not armed: CTRL-C is queued like any byte
    EXPECT_FALSE(keyboard_interrupt_pending());
    EXPECT_EQ(serial_bytes_available(), 4u);
    hv_hal_set_interrupt_char(3);
    EXPECT_FALSE(keyboard_interrupt_pending());  // arming alone leaves it queued
    serial_handle_queued_interrupt_char();
    EXPECT_TRUE(keyboard_interrupt_pending());
    EXPECT_EQ(serial_bytes_available(), 0u);  // emptied, as on arrival
    hv_hal_set_interrupt_char(-1);
}

TEST_F(Usb, SerialChannelTimeoutsAndPolling) {
    usb_init();
    ASSERT_TRUE(wait_enabled(true));
    usb_cdc_serial_obj_t *ch = usb_cdc_console;
    ASSERT_NE(ch, nullptr);
    EXPECT_LT(common_hal_usb_cdc_serial_get_timeout(ch), 0);  // waits for ever by default
    common_hal_usb_cdc_serial_set_timeout(ch, 0.5f);
    EXPECT_FLOAT_EQ(common_hal_usb_cdc_serial_get_timeout(ch), 0.5f);
    common_hal_usb_cdc_serial_set_timeout(ch, 0);
    uint8_t buf[4];
    int err = 0;
    EXPECT_EQ(common_hal_usb_cdc_serial_read(ch, buf, sizeof buf, &err), 0u);  // nothing queued, no wait
    // Request 3 is the poll, and its answer combines 1 for readable and 4 for writable.
    EXPECT_EQ(common_hal_usb_cdc_serial_ioctl(ch, 3, 1 | 4, &err), 4u);        // writable, not readable
    inject("k");
    EXPECT_EQ(common_hal_usb_cdc_serial_ioctl(ch, 3, 1 | 4, &err), 5u);
    // A request the channel does not support answers all ones and puts the reason in err.
    EXPECT_EQ(common_hal_usb_cdc_serial_ioctl(ch, 2, 0, &err), (uintptr_t)-1);
    EXPECT_EQ(err, 22);
    common_hal_usb_cdc_serial_set_timeout(ch, -1);
    EXPECT_LT(common_hal_usb_cdc_serial_get_timeout(ch), 0);
    EXPECT_TRUE(common_hal_usb_cdc_serial_get_connected(ch));
}
TEST_F(Usb, ConsoleOutputReachesTheHostOnlyWhileTheChannelIsOn) {
    // The console device writes to standard output: catch it in a pipe for the length of the test.
    int pipe_fds[2];
    ASSERT_EQ(pipe(pipe_fds), 0);
    // Text already buffered must go out to the real standard output before descriptor 1 is pointed
    // at the pipe.
    fflush(stdout);
    int saved_stdout = dup(1);
    dup2(pipe_fds[1], 1);
    console_attach(console_mode::pipe);
    sim_usb_set_vbus(false);  // the cable goes in after the first output
    usb_init();
    serial_init();
    serial_write("hello\r\n");  // no host yet: held until one attaches
    sim_usb_set_vbus(true);
    // The result is only kept here and asserted after standard output is restored; a failed ASSERT
    // at this point would return with descriptor 1 still on the pipe.
    bool enabled = wait_enabled(true);
    common_hal_usb_cdc_disable();
    serial_write("dropped");
    common_hal_usb_cdc_enable(true, false);
    supervisor_status_bar_init();
    supervisor_status_bar_update();
    std::string got;
    // The title sequence must follow the greeting directly, so anything written while the channel
    // was off would break this prefix.
    const std::string want = "hello\r\n\x1b]0;";
    // The escape and backslash end the title sequence, so the loop stops once the whole status bar
    // has arrived, or after about five seconds.
    for (int i = 0; i < 100 && got.find("\x1b\\") == std::string::npos; i++) {
        struct pollfd pfd = {pipe_fds[0], POLLIN, 0};
        if (poll(&pfd, 1, 50) == 1) {
            char buf[256];
            ssize_t n = read(pipe_fds[0], buf, sizeof buf);
            if (n > 0) got.append(buf, (size_t)n);
        }
    }
    // Flushed while descriptor 1 is still the pipe, so that captured output does not spill into
    // the test's own.
    fflush(stdout);
    dup2(saved_stdout, 1);
    close(saved_stdout);
    close(pipe_fds[0]);
    close(pipe_fds[1]);
    ASSERT_TRUE(enabled);
    EXPECT_EQ(got.substr(0, want.size()), want);
    EXPECT_EQ(got.find("dropped"), std::string::npos);
    EXPECT_NE(got.find(" | "), std::string::npos);
}
TEST_F(Usb, TheDriveIsServedOnTheSocketWhileTheDeviceIsEnabled) {
    if (access("/usr/bin/nbdinfo", X_OK) != 0) GTEST_SKIP() << "libnbd-bin is not installed";
    char dir[] = "/tmp/ondrel-usb-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    std::string path = std::string(dir) + "/drive.sock";
    // The path is set before usb_init() because the socket appears when the device is enabled.
    sim_usb_set_drive_socket(path.c_str());
    usb_init();
    ASSERT_TRUE(wait_enabled(true));
    EXPECT_EQ(access(path.c_str(), F_OK), 0);
    // No drive is mounted in this test: the host is refused the export (the status said "no media").
    std::string cmd = "timeout 30 nbdinfo 'nbd+unix:///ONDREL?socket=" + path + "' 2>&1";
    FILE *p = popen(cmd.c_str(), "r");
    ASSERT_NE(p, nullptr);
    std::string out;
    char buf[512];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    EXPECT_NE(pclose(p), 0);
    // The search is case-sensitive, so the lower-case name in the socket's directory does not
    // satisfy it.
    EXPECT_NE(out.find("ONDREL"), std::string::npos) << out;
    EXPECT_NE(read_log(log_path).find("Status: No media\n"), std::string::npos);
    sim_usb_set_vbus(false);
    EXPECT_TRUE(wait_enabled(false));
    // rmdir() below removes only an empty directory, so it too depends on the socket being gone.
    EXPECT_NE(access(path.c_str(), F_OK), 0);  // detached: the socket is gone
    sim_usb_set_drive_socket(nullptr);
    rmdir(dir);
}
}  // namespace
