// `ondrel run FILE.py`: a fresh board runs FILE once as its code file, through the firmware's code run, and
// powers off when that run is over.
//
// The board runs in a child process whose console output goes into a pipe; this process shows the
// program's part of it (what follows "<name> output:" up to "Code done running.", traceback included) with
// "\n" line ends, or with --transcript the whole console byte for byte. Standard input reaches the board's
// console directly, so CTRL-C (byte 3) interrupts the program. Exit status: 0 when the code finished, 1 on an
// uncaught exception, the exit value for sys.exit(n), 130 after a keyboard interrupt.
#include "sim/host/run_program.h"

#include <errno.h>
#include <time.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "shared/runtime/pyexec.h"
#include "sim/devices/console.h"
#include "sim/rtos/sim.h"
#include "sim/rtos/usb_sim.h"
#include "supervisor/sim_hooks.h"

namespace {

const char run_usage[] =
    "usage: ondrel run FILE.py [--arena BYTES] [--transcript] [--log-stderr] [--stats]\n"
    "  --arena BYTES   RAM for the board's heap (default 350568, the board's; larger only for benchmarks)\n"
    "  --transcript    show the whole console byte for byte (banners, status line, \"\\r\\n\")\n"
    "  --log-stderr    write the diagnostic log to standard error\n"
    "  --stats         print the code run's time and peak RAM on standard error\n";

const char *program_name = "code.py";
std::string program_text;
bool program_given = false;  // only `ondrel run` hands the board a program
bool show_stats = false;
size_t arena_bytes = 0;

// Timing of the code run (from the hand-over of the program to its result), for --stats.
uint64_t run_start_ns = 0;
size_t ram_at_start = 0;
uint64_t now_ns() {
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return (uint64_t)ts.tv_sec * 1000000000u + (uint64_t)ts.tv_nsec;
}

// Reads a whole host file; false when it cannot be read.
bool read_file(const char *path, std::string &out) {
    FILE *f = fopen(path, "rb");
    if (f == nullptr) return false;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, n);
    bool ok = !ferror(f);
    fclose(f);
    return ok;
}

// Shows the program's part of the console: after the "<name> output:\r\n" line, until the
// "\r\nCode done running.\r\n" line, with "\r\n" turned into "\n". Bytes that may begin the end marker are held
// back until it is clear whether they do.
class console_filter {
public:
    void feed(const char *data, size_t len) {
        pending_.append(data, len);
        if (!started_) {
            std::string start = std::string(program_name) + " output:\r\n";
            size_t at = pending_.find(start);
            if (at == std::string::npos) {
                // Keep only what may still begin the start line.
                if (pending_.size() > start.size()) pending_.erase(0, pending_.size() - start.size());
                return;
            }
            pending_.erase(0, at + start.size());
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

int exit_status_of(int return_code) {
    if (return_code == 0) return 0;
    if (return_code & RESULT_FORCED_EXIT) return return_code & 0xff;
    if (return_code == RESULT_KEYBOARD_INTERRUPT) return 130;
    if (return_code & RESULT_RELOAD) return 0;
    return 1;
}

}  // namespace

// The board side of the harness (see supervisor/sim_hooks.h).
bool port_host_program(const char **name, const uint8_t **text, size_t *len) {
    if (!program_given) return false;
    // The program's output goes to the USB console: let the host side attach first (bounded wait).
    for (int i = 0; i < 500 && !sim_usb_enabled(); i++) k_msleep(10);
    if (show_stats) {
        sim_board_ram_peak_reset();
        ram_at_start = sim_board_ram_peak();
        run_start_ns = now_ns();
    }
    *name = program_name;
    *text = (const uint8_t *)program_text.data();
    *len = program_text.size();
    return true;
}

void port_host_program_done(int return_code) {
    if (show_stats) {
        size_t peak = sim_board_ram_peak();
        fprintf(stderr, "ondrel: run %.6f s, peak RAM of the run %zu bytes (%zu in use before it, arena %zu bytes)\n",
            (double)(now_ns() - run_start_ns) / 1e9, peak - ram_at_start, ram_at_start, arena_bytes);
    }
    sim_power_off(exit_status_of(return_code));
}

int run_program_main(int argc, char **argv) {
    const char *file = nullptr;
    bool transcript = false;
    sim_board_options board;
    for (int i = 0; i < argc; i++) {
        const char *a = argv[i];
        if (strcmp(a, "--transcript") == 0) {
            transcript = true;
        } else if (strcmp(a, "--stats") == 0) {
            show_stats = true;
        } else if (strcmp(a, "--log-stderr") == 0) {
            board.log_stderr = true;
        } else if (strcmp(a, "--arena") == 0 && i + 1 < argc) {
            char *end = nullptr;
            unsigned long bytes = strtoul(argv[++i], &end, 0);
            if (*end != '\0' || bytes < 65536 || bytes > 256ul * 1024 * 1024) {
                fprintf(stderr, "ondrel: --arena takes a size from 65536 to 268435456 bytes\n");
                return 2;
            }
            board.arena_bytes = bytes;
        } else if (a[0] == '-' && a[1] != '\0') {
            fprintf(stderr, "ondrel: unknown option %s\n%s", a, run_usage);
            return 2;
        } else if (file == nullptr) {
            file = a;
        } else {
            fprintf(stderr, "%s", run_usage);
            return 2;
        }
    }
    if (file == nullptr) {
        fprintf(stderr, "%s", run_usage);
        return 2;
    }
    if (!read_file(file, program_text)) {
        fprintf(stderr, "ondrel: cannot read %s: %s\n", file, strerror(errno));
        return 2;
    }

    int fds[2];
    if (pipe(fds) != 0) {
        perror("ondrel: pipe");
        return 2;
    }
    fflush(stdout);
    pid_t child = fork();
    if (child < 0) {
        perror("ondrel: fork");
        return 2;
    }
    if (child == 0) {
        close(fds[0]);
        dup2(fds[1], STDOUT_FILENO);
        close(fds[1]);
        program_given = true;
        arena_bytes = board.arena_bytes;
        board.flash_image = nullptr;  // a fresh board: flash lives in memory only
        board.log_path = nullptr;
        if (sim_board_init(board) != 0 || console_attach(console_mode::pipe) != 0) _exit(2);
        console_power_off_at_eof(false);
        sim_power_off(sim_board_run_main());
    }
    close(fds[1]);
    console_filter filter;
    char buf[4096];
    for (;;) {
        ssize_t n = read(fds[0], buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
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
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    if (WIFSIGNALED(status)) {
        fprintf(stderr, "ondrel: the board crashed (signal %d)\n", WTERMSIG(status));
        return 128 + WTERMSIG(status);
    }
    return 2;
}
