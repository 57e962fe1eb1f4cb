// `ondrel run FILE.py`: a fresh board with FILE as its code.py runs it once through the firmware's main
// cycle and powers off when that code run is over.
//
// The drive is made before power-up, in a child process of its own (so no firmware state of the making
// reaches the board): the firmware formats a fresh drive with its starter files, then FILE goes in as
// /code.py beside any files or trees given with --add. The board's flash holds that drive; it is host
// memory only, or with --flash an image file that stays behind for `ondrel drive` or mtools.
//
// The board runs in a second child process whose console output goes into a pipe; this process shows the
// program's part of it (what follows "<name> output:" up to "Code done running.", traceback included) with
// "\n" line ends, or with --transcript the whole console byte for byte. Standard input reaches the board's
// console as typed keys (see console_mode::typed; a terminal is in raw mode meanwhile), so CTRL-C (byte 3)
// interrupts the program. Exit status: 0 when the code finished, 1 on an uncaught exception, the exit value
// for sys.exit(n), 130 after a keyboard interrupt, 128 + N after signal N from elsewhere.
#include "sim/host/run_program.h"
#include "sim/host/picture_png.h"
#include "sim/host/arena_option.h"
#include "sim/host/board_devices.h"

#include <errno.h>
#include <poll.h>
#include <sys/stat.h>
#include <time.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "shared/runtime/pyexec.h"
#include "sim/devices/console.h"
#include "sim/devices/nor_flash.h"
#include "sim/host/drive_image.h"
#include "sim/host/image_lock.h"
#include "sim/host/power_signals.h"
#include "sim/host/radio_options.h"
#include "sim/host/run_session.h"
#include "sim/host/audio_output.h"
#include "sim/rtos/sim.h"
#include "sim/rtos/usb_sim.h"
#include "supervisor/code_files.h"
#include "supervisor/filesystem.h"
#include "supervisor/flash.h"
#include "supervisor/port.h"
#include "ports/zephyr-ondrel/supervisor/sim_hooks.h"

const char run_program_usage[] =
    "usage: ondrel run FILE.py [options]\n"
    "Runs FILE as code.py on a fresh board, once; shows the program's output and ends with its exit status.\n"
    "Standard input is typed on the console: a terminal key by key (CTRL-C interrupts, CTRL-] powers off),\n"
    "a pipe or file line by line, with CTRL-D for every read after its end.\n"
    "  --add HOSTPATH[:PATH]  also put a host file or directory tree on the drive (as ondrel drive put does;\n"
    "                  default: into the root); may be given more than once\n"
    "  --flash IMAGE   keep the board's flash in this image file (made afresh for the run, kept after it)\n"
    "  --transcript    show the whole console byte for byte (banners, status line, \"\\r\\n\")\n"
    "  --arena BYTES   RAM for the board's heap (default 350568, the board's; larger only for benchmarks,\n"
    "                  smaller to see the board run out of RAM)\n"
    "  --audio FILE    write the I2S audio output to this WAV file (16-bit stereo)\n"
    "  --log PATH      write the diagnostic log to this file\n"
    "  --log-stderr    write the diagnostic log to standard error\n"
    "  --wiring FILE   attach the devices FILE lists (TOML; see the README); default: the bare DK's LEDs\n"
    "                  and buttons\n"
    "  --control PATH  serve the control socket (JSON lines) on PATH; a client connected puts the board in\n"
    "                  real time\n"
    "  --wait-control  with --control: power up only once a client has connected\n"
    "  --screenshot FILE  save the picture of the first display wired (PNG) when the code run ends\n"
    "  --stats         print the code run's time and peak RAM on standard error\n"
    "  --real-time     keep the board's clock in real time (by default, while every thread of the board\n"
    "                  waits for a time to come, its clock jumps there: sleeps and timeouts cost no time;\n"
    // clang-format off
    "                  once the program turns the Bluetooth radio on, the run is in real time)\n"
    RADIO_OPTIONS_USAGE;
// clang-format on

namespace {

bool show_stats = false;
const char *screenshot_path = nullptr;
size_t arena_bytes = 0;

// Timing of the code run (from its start, before the code file is read, to its result), for --stats.
uint64_t run_start_ns = 0;
size_t ram_at_start = 0;
uint64_t now_ns() {
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return (uint64_t)ts.tv_sec * 1000000000u + (uint64_t)ts.tv_nsec;
}

// Shows the program's part of the console: after the code file's "<name> output:\r\n" line, until the
// "\r\nCode done running.\r\n" line, with "\r\n" turned into "\n". Bytes that may begin the end marker are held
// back until it is clear whether they do, or until the board has been quiet for a while: the board writes the
// marker in one go, so a tail still alone after a pause is the program's own (its last line before a wait).
class console_filter {
public:
    void feed(const char *data, size_t len) {
        pending_.append(data, len);
        if (!started_) {
            // The earliest code file's line; boot.py's output comes before it and is not shown.
            size_t at = std::string::npos, after = 0, longest = 0;
            auto look_for = [&](const char *name) {
                std::string start = std::string(name) + " output:\r\n";
                longest = std::max(longest, start.size());
                size_t found = pending_.find(start);
                if (found < at) {
                    at = found;
                    after = found + start.size();
                }
            };
            for (const char *name : supported_filenames) look_for(name);
            for (const char *name : double_extension_filenames) look_for(name);
            if (at == std::string::npos) {
                // Keep only what may still begin a start line.
                if (pending_.size() > longest) pending_.erase(0, pending_.size() - longest);
                return;
            }
            pending_.erase(0, after);
            started_ = true;
        }
        if (done_) return;
        size_t end = pending_.find(end_marker);
        if (end != std::string::npos) {
            emit(pending_.data(), end);
            pending_.clear();
            done_ = true;
            return;
        }
        // Everything except a tail that may be the start of the end marker goes out now.
        size_t keep = 0;
        for (size_t k = std::min(pending_.size(), end_marker.size() - 1); k > 0; k--) {
            if (pending_.compare(pending_.size() - k, k, end_marker, 0, k) == 0) {
                keep = k;
                break;
            }
        }
        emit(pending_.data(), pending_.size() - keep);
        pending_.erase(0, pending_.size() - keep);
    }
    // True while program output is held back as a possible start of the end marker.
    bool holding() const { return started_ && !done_ && !pending_.empty(); }
    // Shows the held tail: nothing followed it for a while, so it is not the end marker's start.
    void release() {
        if (!holding()) return;
        emit(pending_.data(), pending_.size());
        pending_.clear();
    }
    void finish() {
        if (started_ && !done_) emit(pending_.data(), pending_.size());
        flush_cr();
        fflush(stdout);
    }

private:
    void emit(const char *p, size_t n) {
        for (size_t i = 0; i < n; i++) {
            // The status line (ESC "]0;" ... ESC "\\") is the terminal's title, not program output.
            if (title_ == title_state::inside) {
                if (p[i] == '\x1b') title_ = title_state::ending;
                continue;
            }
            if (title_ == title_state::ending) {
                title_ = p[i] == '\\' ? title_state::none : title_state::inside;
                continue;
            }
            if (title_ == title_state::escape) {
                if (p[i] == ']') {
                    title_ = title_state::inside;
                    continue;
                }
                title_ = title_state::none;
                put('\x1b');
            }
            if (p[i] == '\x1b') {
                title_ = title_state::escape;
                continue;
            }
            put(p[i]);
        }
        fflush(stdout);
    }
    void put(char c) {
        if (held_cr_) {
            held_cr_ = false;
            if (c != '\n') fputc('\r', stdout);
        }
        if (c == '\r') {
            held_cr_ = true;
        } else {
            fputc(c, stdout);
        }
    }
    void flush_cr() {
        if (title_ == title_state::escape) put('\x1b');
        title_ = title_state::none;
        if (held_cr_) fputc('\r', stdout);
        held_cr_ = false;
    }
    const std::string end_marker = "\r\nCode done running.\r\n";
    std::string pending_;
    bool started_ = false;
    bool done_ = false;
    bool held_cr_ = false;
    enum class title_state { none, escape, inside, ending } title_ = title_state::none;
};

// How long a held tail waits for the rest of the end marker. The marker's bytes leave the board within
// microseconds of each other; a person or a reader waiting for the line sees it this late at most.
constexpr int held_tail_ms = 100;

int exit_status_of(int return_code) {
    if (return_code == 0) return 0;
    if (return_code & RESULT_FORCED_EXIT) return return_code & 0xff;
    if (return_code == RESULT_KEYBOARD_INTERRUPT) return 130;
    if (return_code & RESULT_RELOAD) return 0;
    return 1;
}

// The board side of the harness (see ports/zephyr-ondrel/supervisor/sim_hooks.h), installed in the board process only.
bool harness_run_once(void) {
    // The program's output goes to the USB console: let the host side attach first (bounded wait).
    for (int i = 0; i < 500 && !sim_usb_enabled(); i++) k_msleep(10);
    if (show_stats) {
        sim_board_ram_peak_reset();
        ram_at_start = sim_board_ram_peak();
        run_start_ns = now_ns();
    }
    return true;
}

void harness_program_done(int return_code) {
    if (show_stats) {
        size_t peak = sim_board_ram_peak();
        fprintf(stderr, "ondrel: run %.6f s, peak RAM of the run %zu bytes (%zu in use before it, arena %zu bytes)\n",
            (double)(now_ns() - run_start_ns) / 1e9, peak - ram_at_start, ram_at_start, arena_bytes);
    }
    if (screenshot_path != nullptr) {
        std::string error;
        if (!board_save_screenshot(screenshot_path, error))
            fprintf(stderr, "ondrel: --screenshot: %s\n", error.c_str());
    }
    sim_power_off(exit_status_of(return_code));
}

void harness_console_empty(void) {
    sim_clock_await_outside();
    console_input_wanted();
}

const port_host_harness_t harness = {harness_run_once, harness_program_done, harness_console_empty};

// Makes the fresh drive in the flash attached at `image` (null: host memory): the firmware's own default
// drive, then the --add files and trees, then FILE as /code.py. Runs in a child process of its own; with
// host memory the flash contents end up in `out`. Answers the child's exit status.
int make_drive(const char *image, const char *file, const std::vector<std::string> &adds, uint8_t *out) {
    if (!drive_attach_flash_image(image)) return 2;
    // A kept image is made afresh: every run starts from a blank chip.
    memset(nor_flash_contents(), NOR_FLASH_ERASED, NOR_FLASH_SIZE);
    port_heap_init();
    supervisor_flash_init();
    if (!filesystem_init(true, true)) {
        fprintf(stderr, "ondrel: cannot make the board's drive\n");
        return 2;
    }
    FATFS *fs = &filesystem_ondrel()->fatfs;
    int status = 0;
    for (const std::string &add : adds) {
        // HOSTPATH[:PATH]: the drive path follows the last colon.
        size_t colon = add.find_last_of(':');
        std::string host = colon == std::string::npos ? add : add.substr(0, colon);
        std::string dest = colon == std::string::npos ? "" : add.substr(colon + 1);
        status |= drive_put(fs, host.c_str(), dest.empty() ? nullptr : dest.c_str());
    }
    status |= drive_put(fs, file, "/code.py");
    filesystem_flush();
    nor_flash_sync();
    if (out != nullptr) memcpy(out, nor_flash_contents(), NOR_FLASH_SIZE);
    return status == 0 ? 0 : 2;
}

}  // namespace

int run_program_main(int argc, char **argv) {
    if (getenv("ONDREL_REBOOTED") != nullptr) {
        // The board was reset during its code run (storage.erase_filesystem, a fault): the reset
        // re-executes the command in the board's own process. That code run is over, and so is the run.
        fprintf(stderr, "ondrel: the board was reset; the run is over\n");
        return 0;
    }
    const char *file = nullptr;
    bool transcript = false;
    bool real_time = false;
    sim_board_options board;
    board_devices_options devices;
    std::vector<std::string> adds;
    const char *audio_output = nullptr;
    radio_options_defaults(board);
    for (int i = 0; i < argc; i++) {
        int radio = parse_radio_option(argc, argv, &i, board);
        if (radio != 0) {
            if (radio < 0) return 2;
            continue;
        }
        const char *a = argv[i];
        auto value = [&]() -> const char * { return i + 1 < argc ? argv[++i] : nullptr; };
        if (strcmp(a, "--transcript") == 0) {
            transcript = true;
        } else if (strcmp(a, "--screenshot") == 0 && i + 1 < argc) {
            screenshot_path = value();
        } else if (strcmp(a, "--stats") == 0) {
            show_stats = true;
        } else if (strcmp(a, "--real-time") == 0) {
            real_time = true;
        } else if (strcmp(a, "--log-stderr") == 0) {
            board.log_stderr = true;
        } else if (strcmp(a, "--log") == 0 && i + 1 < argc) {
            board.log_path = value();
        } else if (strcmp(a, "--flash") == 0 && i + 1 < argc) {
            board.flash_image = value();
        } else if (strcmp(a, "--wiring") == 0 && i + 1 < argc) {
            devices.wiring_file = value();
        } else if (strcmp(a, "--control") == 0 && i + 1 < argc) {
            devices.control_path = value();
        } else if (strcmp(a, "--wait-control") == 0) {
            devices.wait_for_control = true;
        } else if (strcmp(a, "--add") == 0 && i + 1 < argc) {
            adds.push_back(value());
        } else if (strcmp(a, "--arena") == 0 && i + 1 < argc) {
            if (!parse_arena_option(value(), &board.arena_bytes)) return 2;
        } else if (strcmp(a, "--audio") == 0 && i + 1 < argc) {
            audio_output = value();
        } else if (a[0] == '-' && a[1] != '\0') {
            fprintf(stderr, "ondrel: unknown option %s\n%s", a, run_program_usage);
            return 2;
        } else if (file == nullptr) {
            file = a;
        } else {
            fprintf(stderr, "%s", run_program_usage);
            return 2;
        }
    }
    if (file == nullptr) {
        fprintf(stderr, "%s", run_program_usage);
        return 2;
    }
    if (devices.wait_for_control && devices.control_path == nullptr) {
        fprintf(stderr, "ondrel: --wait-control needs --control PATH\n");
        return 2;
    }
    // The wiring is read before anything is made: a refused file ends the run before power-up.
    wiring parts;
    if (!board_devices_read(devices, parts)) return 2;
    radio_options_apply_wiring(parts, board);
    struct stat st;
    if (stat(file, &st) == 0 && S_ISDIR(st.st_mode)) {
        fprintf(stderr, "ondrel: %s is a directory\n", file);
        return 2;
    }
    FILE *probe = fopen(file, "rb");
    if (probe == nullptr) {
        fprintf(stderr, "ondrel: cannot read %s: %s\n", file, strerror(errno));
        return 2;
    }
    fclose(probe);

    // This process holds the image's lock for the run; the processes it starts work under it.
    if (board.flash_image != nullptr && !lock_flash_image(board.flash_image, "ondrel")) return 2;

    // Without an image the drive is made in host memory shared with this process, which hands it on to
    // the board's flash.
    uint8_t *made = nullptr;
    if (board.flash_image == nullptr) {
        void *map = mmap(nullptr, NOR_FLASH_SIZE, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
        if (map == MAP_FAILED) {
            perror("ondrel: mmap");
            return 2;
        }
        made = (uint8_t *)map;
    }
    run_session_begin();
    fflush(stdout);
    pid_t maker = run_session_fork();
    if (maker < 0) {
        perror("ondrel: fork");
        return 2;
    }
    if (maker == 0) {
        int rc = make_drive(board.flash_image, file, adds, made);
        fflush(stderr);
        _exit(rc);
    }
    int made_status = run_session_wait(maker);
    if (run_session_signal() != 0) return 128 + run_session_signal();
    if (!WIFEXITED(made_status) || WEXITSTATUS(made_status) != 0) {
        if (!WIFEXITED(made_status)) fprintf(stderr, "ondrel: making the drive failed\n");
        return 2;
    }

    int fds[2];
    if (pipe(fds) != 0) {
        perror("ondrel: pipe");
        return 2;
    }
    run_session_raw_terminal();
    pid_t child = run_session_fork();
    if (child < 0) {
        run_session_restore_terminal();
        perror("ondrel: fork");
        return 2;
    }
    if (child == 0) {
        close(fds[0]);
        dup2(fds[1], STDOUT_FILENO);
        close(fds[1]);
        power_off_on_signals(true);
        port_host_harness = &harness;
        arena_bytes = board.arena_bytes;
        // Nothing outside the board watches its timing unless asked to: waits for a time cost no host time.
        sim_clock_set_virtual(!real_time);
        if (sim_board_init(board) != 0 || !board_devices_start(devices, parts)
            || console_attach(console_mode::typed) != 0) {
            _exit(2);
        }
        if (audio_output != nullptr && !audio_output_open(audio_output)) _exit(2);
        if (made != nullptr) {
            // The chip as the drive was made on it: programmed before power-up.
            memcpy(nor_flash_contents(), made, NOR_FLASH_SIZE);
            munmap(made, NOR_FLASH_SIZE);
        }
        console_power_off_at_eof(false);
        sim_power_off(sim_board_run_main());
    }
    if (made != nullptr) munmap(made, NOR_FLASH_SIZE);
    close(fds[1]);
    console_filter filter;
    char buf[4096];
    for (;;) {
        if (filter.holding()) {
            pollfd p = {fds[0], POLLIN, 0};
            if (poll(&p, 1, held_tail_ms) == 0) filter.release();
        }
        ssize_t n = run_session_read(fds[0], buf, sizeof buf, child);
        if (n <= 0) break;
        if (transcript) {
            fwrite(buf, 1, (size_t)n, stdout);
            fflush(stdout);
        } else {
            filter.feed(buf, (size_t)n);
        }
    }
    if (!transcript) filter.finish();
    close(fds[0]);
    int status = run_session_wait(child);
    run_session_restore_terminal();
    if (run_session_signal() != 0) return 128 + run_session_signal();
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    if (WIFSIGNALED(status)) {
        fprintf(stderr, "ondrel: the board crashed (signal %d)\n", WTERMSIG(status));
        return 128 + WTERMSIG(status);
    }
    return 2;
}
