// The `ondrel` command: powers up a simulated board and talks to it as a user's host would.
//   ondrel boot [options]        power up the board with a persistent flash image; the console is the terminal
//   ondrel run FILE.py [options] run FILE as code.py on a fresh board, once
//   ondrel dis FILE.py           show the bytecode the board's compiler makes of FILE
//   ondrel drive ...             the USB host's view of the drive (see `ondrel drive --help`)
#include <errno.h>
#include <pthread.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>

#include "sim/devices/console.h"
#include "sim/devices/nor_flash.h"
#include "sim/host/arena_option.h"
#include "sim/host/state_dir.h"
#include "sim/rtos/sim.h"

#if defined(ONDREL_HAVE_DRIVE_IMAGE)
#include "sim/host/drive_image.h"
#endif
#if defined(ONDREL_HAVE_RUN_PROGRAM)
#include "sim/host/run_program.h"
#endif
#if defined(ONDREL_HAVE_DISASSEMBLE)
#include "sim/host/disassemble.h"
#endif

namespace {
const char usage[] =
    "usage: ondrel <command> [options]\n"
    "commands:\n"
    "  boot   power up the board; its console is this terminal (CTRL-] powers off)\n"
    "  run    run FILE.py as code.py on a fresh board, once\n"
    "  dis    show the bytecode of FILE.py\n"
    "  drive  list or change the files on the board's drive\n"
    "boot options:\n"
    "  --flash PATH    flash image (default ~/.ondrel/flash.img; created blank)\n"
    "  --pty           put the console on a new pty and print its path\n"
    "  --log PATH      diagnostic UART log (default ~/.ondrel/diag.log)\n"
    "  --log-stderr    also write the diagnostic log to standard error\n"
    "  --drive-socket PATH  serve the USB drive as NBD on this Unix socket (default ~/.ondrel/drive.sock)\n"
    "  --arena BYTES   RAM for the board's heap (default 350568, the board's; larger only for benchmarks,\n"
    "                  smaller to see the board run out of RAM)\n"
    "  --flash-fault KIND[:N]  make the flash chip fail, for tests (N counts from power-up, default 1):\n"
    "                  read   every read from the Nth on fails (a chip that no longer answers)\n"
    "                  write  the Nth program or erase fails; later ones work\n"
    "                  cut    power is cut after the Nth program or erase: the chip answers nothing more\n";

// What one `ondrel boot` asks for. The paths in `board` and the fault kind are borrowed pointers,
// to static buffers, argv strings or literals, so nothing here is freed and a copy shares the same
// text.
struct boot_args {
    sim_board_options board;
    console_mode console = console_mode::terminal;
    const char *flash_fault = nullptr;  // none, or "read", "write" or "cut" with an optional ":N"
    uint64_t flash_fault_at = 1;
};

// Parses KIND[:N] of --flash-fault into `out`. Answers false when it is not one.
bool parse_flash_fault(const char *v, boot_args &out) {
    // Splits at the first colon: for "write:3" the colon is at index 5, so `len` is 5 and the
    // count is read from "3". Without a colon the whole string is the kind and the count is left
    // as it was.
    const char *colon = strchr(v, ':');
    size_t len = colon != nullptr ? (size_t)(colon - v) : strlen(v);
    static const char *const kinds[] = {"read", "write", "cut"};
    out.flash_fault = nullptr;
    for (const char *k : kinds) {
        // The length test comes first so that a mere prefix such as "wr" is refused. What is
        // stored is the table's literal rather than `v`, which would still carry its ":N" and fail
        // the strcmp calls in arm_flash_fault.
        if (strlen(k) == len && strncmp(v, k, len) == 0) out.flash_fault = k;
    }
    if (out.flash_fault == nullptr) return false;
    if (colon != nullptr) {
        char *end = nullptr;
        out.flash_fault_at = strtoull(colon + 1, &end, 10);
        // The whole rest of the string must be a number: "cut:2x" stops with `end` at the "x" and
        // is refused, as are "cut:" and "cut:0".
        if (colon[1] == '\0' || *end != '\0' || out.flash_fault_at == 0) return false;
    }
    return true;
}

void arm_flash_fault(const boot_args &args) {
    if (args.flash_fault == nullptr) return;
    if (strcmp(args.flash_fault, "read") == 0) {
        nor_flash_fail_reads_from(args.flash_fault_at);
    } else {
        // Only "write" and "cut" reach this branch, because parse_flash_fault lets no fourth kind
        // through; a kind added to its table would be armed as a cut unless it is handled here
        // too.
        nor_flash_arm_fault(strcmp(args.flash_fault, "write") == 0 ? nor_flash_fault::fail : nor_flash_fault::cut_after,
            args.flash_fault_at);
    }
}

// Parses the options shared by the commands that power up a board. Answers false on a bad option.
bool parse_board_options(int argc, char **argv, boot_args &out) {
    // Static because `out.board` keeps pointers into these buffers after the function returns. The
    // defaults go in before the loop, so an option merely replaces the pointer.
    static char flash_path[4200], log_path[4200], socket_path[4200];
    snprintf(flash_path, sizeof flash_path, "%s/flash.img", ondrel_state_dir().c_str());
    snprintf(log_path, sizeof log_path, "%s/diag.log", ondrel_state_dir().c_str());
    snprintf(socket_path, sizeof socket_path, "%s/drive.sock", ondrel_state_dir().c_str());
    out.board.flash_image = flash_path;
    out.board.log_path = log_path;
    out.board.drive_socket = socket_path;
    for (int i = 0; i < argc; i++) {
        const char *a = argv[i];
        // Takes the next argument as the option's value and moves `i` past it, so the loop does
        // not read it as an option. It is taken whatever it looks like: `--log --pty` logs to a
        // file named "--pty".
        auto value = [&](const char *name) -> const char * {
            if (i + 1 >= argc) {
                fprintf(stderr, "ondrel: %s needs a value\n", name);
                return nullptr;
            }
            return argv[++i];
        };
        if (strcmp(a, "--flash") == 0) {
            if ((out.board.flash_image = value(a)) == nullptr) return false;
        } else if (strcmp(a, "--log") == 0) {
            if ((out.board.log_path = value(a)) == nullptr) return false;
        } else if (strcmp(a, "--drive-socket") == 0) {
            if ((out.board.drive_socket = value(a)) == nullptr) return false;
        } else if (strcmp(a, "--log-stderr") == 0) {
            out.board.log_stderr = true;
        } else if (strcmp(a, "--flash-fault") == 0) {
            const char *v = value(a);
            if (v == nullptr) return false;
            if (!parse_flash_fault(v, out)) {
                fprintf(stderr, "ondrel: --flash-fault takes read, write or cut, optionally with :N (N >= 1)\n");
                return false;
            }
        } else if (strcmp(a, "--pty") == 0) {
            out.console = console_mode::pty;
        } else if (strcmp(a, "--arena") == 0) {
            const char *v = value(a);
            if (v == nullptr || !parse_arena_option(v, &out.board.arena_bytes)) return false;
        } else {
            fprintf(stderr, "ondrel: unknown option %s\n%s", a, usage);
            return false;
        }
    }
    return true;
}

// SIGTERM and SIGHUP power the board off cleanly (the terminal restored, the flash image written).
void *signal_thread(void *arg) {
    // `arg` points to the static set in power_off_on_signals, which outlives that function's
    // return.
    sigset_t *set = (sigset_t *)arg;
    int sig = 0;
    // sigwait needs these signals blocked in every thread; otherwise one could be delivered
    // elsewhere and end the process by its default action, without the clean power-off.
    sigwait(set, &sig);
    sim_power_off(0);
}

// Has to run before anything that starts threads, since a thread takes its signal mask from its
// creator. SIGINT is not in the set, so its handling is not changed here.
void power_off_on_signals() {
    static sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGHUP);
    pthread_sigmask(SIG_BLOCK, &set, nullptr);  // before any other thread starts, so all inherit it
    pthread_t thread;
    pthread_create(&thread, nullptr, signal_thread, &set);
    pthread_detach(thread);
}

// Brings the board up in a fixed order: signals, board, flash fault, console, firmware. Answers 1
// when the flash image or the console fails; otherwise it ends in sim_power_off and gives the
// caller no status.
int power_up(boot_args &args) {
    power_off_on_signals();
    int rc = sim_board_init(args.board);
    if (rc != 0) {
        fprintf(stderr, "ondrel: cannot open the flash image %s: %s\n", args.board.flash_image, strerror(-rc));
        return 1;
    }
    arm_flash_fault(args);
    rc = console_attach(args.console);
    if (rc != 0) {
        fprintf(stderr, "ondrel: cannot open the console: %s\n", strerror(-rc));
        return 1;
    }
    // The firmware's result becomes the power-off status. No return follows, so this relies on
    // sim_power_off not coming back, as signal_thread does.
    sim_power_off(sim_board_run_main());
}

int cmd_boot(int argc, char **argv) {
    boot_args args;
    if (!parse_board_options(argc, argv, args)) return 2;
    return power_up(args);
}

// Called only from the #else branches below; with all three features built in it has no caller,
// and the attribute keeps the compiler from warning about that.
[[maybe_unused]] int cmd_not_yet(const char *what) {
    fprintf(stderr, "ondrel: %s is not available on this board yet\n", what);
    return 2;
}

int cmd_run(int argc, char **argv) {
#if defined(ONDREL_HAVE_RUN_PROGRAM)
    // The run command parses its own options, so one added to parse_board_options does not appear
    // here by itself.
    return run_program_main(argc, argv);
#else
    (void)argc;
    (void)argv;
    return cmd_not_yet("run");
#endif
}

int cmd_dis(int argc, char **argv) {
#if defined(ONDREL_HAVE_DISASSEMBLE)
    return disassemble_main(argc, argv);
#else
    (void)argc;
    (void)argv;
    return cmd_not_yet("dis");
#endif
}

int cmd_drive(int argc, char **argv) {
#if defined(ONDREL_HAVE_DRIVE_IMAGE)
    return drive_image_main(argc, argv);
#else
    (void)argc;
    (void)argv;
    return cmd_not_yet("drive");
#endif
}

struct command {
    const char *name;
    int (*run)(int argc, char **argv);  // argv after the command's name
};
// main searches this table by exact name; a new command needs an entry here and a line in `usage`.
const command commands[] = {
    {"boot", cmd_boot},
    {"run", cmd_run},
    {"dis", cmd_dis},
    {"drive", cmd_drive},
};
}  // namespace

int main(int argc, char **argv) {
    // Handed over before any command runs, because a board reset executes the command again.
    sim_board_set_argv(argv);
    // The argc test must come first, as argv[1] is null without arguments. A missing command is an
    // error (usage on stderr, status 2), while asked-for help goes to stdout with status 0.
    if (argc < 2 || strcmp(argv[1], "--help") == 0 || strcmp(argv[1], "-h") == 0) {
        fputs(usage, argc < 2 ? stderr : stdout);
        return argc < 2 ? 2 : 0;
    }
    for (const command &c : commands) {
        // Drops the program and command names: `ondrel boot --pty` has argc 3, and cmd_boot gets
        // argc 1 with argv[0] "--pty".
        if (strcmp(argv[1], c.name) == 0) return c.run(argc - 2, argv + 2);
    }
    fprintf(stderr, "ondrel: unknown command %s\n%s", argv[1], usage);
    return 2;
}
