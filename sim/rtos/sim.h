// Host-side control of the simulated board: power-up options, the main thread, power-off.
// Only the `ondrel` command and tests use this header; firmware code never does.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "rtos/kernel.h"

// The board's RAM region for the C library heap beneath the port allocator.
constexpr size_t SIM_BOARD_ARENA_BYTES = 350568;
// The main thread's stack. It bounds how deep C recursion may go before the firmware's stack check fires.
constexpr size_t SIM_MAIN_STACK_BYTES =
#if defined(ONDREL_SANITIZE)
    4 *
#endif
    32768;

struct sim_board_options {
    size_t arena_bytes = SIM_BOARD_ARENA_BYTES;
    const char *flash_image = nullptr;  // null: flash lives in host memory only (tests)
    const char *log_path = nullptr;     // diagnostic UART; null with log_stderr false: discarded
    bool log_stderr = false;
    const char *drive_socket = nullptr;  // where the USB drive is served as NBD; null: nowhere
    const char *radio_dir = nullptr;     // the Bluetooth radio medium's folder; null: a radio nobody hears
    double ble_distance_m = 1.0;         // this board's distance from the others on the medium
    bool ble_distance_given = false;     // by --ble-distance, which wins over the wiring file's
    bool ble_address_given = false;      // else the address comes from the flash image, or is fresh per run
    uint8_t ble_address[6] = {};         // static random, least significant byte first
};

// Sets the board up once per process; later calls with the same process are ignored.
// Answers 0, or a negative errno when the flash image cannot be opened.
int sim_board_init(const sim_board_options &options);
bool sim_board_initialised(void);

// Runs the firmware's `rtos_main` on the simulated main thread (fixed stack) and answers its result.
int sim_board_run_main(void);

// Ends the board: flushes the flash image and exits the process with `code`.
[[noreturn]] void sim_power_off(int code);

// Runs `fn(arg)` in interrupt context: serialised with other handlers and excluded by irq_lock holders.
void sim_run_in_isr(void (*fn)(void *arg), void *arg);

// The board's clock: the host's (the default), or virtual: when every thread of the board waits and only a
// deadline can wake one, the uptime jumps to that deadline. Set it before power-up.
void sim_clock_set_virtual(bool on);
// The calling board thread found no input from outside and waits for some: its next wait keeps the virtual
// clock from jumping while an outside source (the console's input) is open, so input ends it as on the
// host's time and a timeout meanwhile lasts as long as it says.
void sim_clock_await_outside(void);

// The board's radio (called by sim_board_init): the medium's folder (null: nobody hears it), the board's
// distance from the others, its address (null: one from the kept flash image's identity, or with no image
// kept a fresh one for this power-up).
void sim_radio_configure(const char *dir, double distance_m, const uint8_t *address, bool image_is_kept);

// Wakes a thread idling in k_cpu_idle (interrupt-context activity does this automatically).
void sim_cpu_wake(void);


// Where diagnostics go: set by sim_board_init.
void sim_log_set_stderr(bool on);
int sim_log_open(const char *path);

// Exit status of a process whose board was reset where no command line can restart it (a unit test).
constexpr int SIM_EXIT_REBOOTED = 86;

// Handlers run, last registered first, before the board powers off or reboots (flush the flash image,
// restore the terminal).
void sim_on_power_off(void (*handler)(void));
// A line written to standard error once the board is off (after the handlers), on power-off only, not on a
// reboot.
void sim_set_power_off_notice(const char *text);
// The command line to re-execute on a warm reboot.
void sim_board_set_argv(char **argv);
// The most bytes of the board's RAM (the C library heap) in use at once since power-up or the last reset;
// the reset starts a new measurement from what is in use now.
size_t sim_board_ram_peak(void);
void sim_board_ram_peak_reset(void);
// The board's RAM region (the C library heap's arena).
uint8_t *sim_board_ram_start(void);
uint8_t *sim_board_ram_end(void);
