// The `ondrel` command: powers up a simulated board and talks to it as a user's host would.
//   ondrel boot [options]        power up the board with a persistent flash image; the console is the terminal
//   ondrel run FILE.py [options] run FILE as code.py on a fresh board, once
//   ondrel dis FILE.py           show the bytecode the board's compiler makes of FILE
//   ondrel drive ...             the USB host's view of the drive (see `ondrel drive --help`)
//   ondrel help [COMMAND]        what the commands and their options are; also `ondrel COMMAND --help`
//   ondrel --version             the firmware's version
#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>

#include "py/hal.h"
#include "sim/devices/console.h"
#include "sim/devices/nor_flash.h"
#include "sim/host/arena_option.h"
#include "sim/host/audio_output.h"
#include "sim/host/board_devices.h"
#include "sim/host/image_lock.h"
#include "sim/host/power_signals.h"
#include "sim/host/radio_options.h"
#include "sim/host/state_dir.h"
#include "sim/rtos/nbd_server.h"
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
// The short summary. It goes to standard error with status 2 when the command is missing or
// unknown, and heads the full listing of show_every_command. It is written by hand apart from the
// commands table, so a new command has to be entered in both.
const char usage[] =
    "usage: ondrel <command> [options]\n"
    "commands:\n"
    "  boot   power up the board; its console is this terminal (CTRL-] powers off)\n"
    "  run    run FILE.py as code.py on a fresh board, once\n"
    "  dis    show the bytecode of FILE.py\n"
    "  drive  list or change the files on the board's drive\n"
    "  help   show what a command does and its options (also: ondrel COMMAND --help)\n"
    "--help shows every command with its options; --version the firmware's version.\n";

// Shown by the help paths and also printed after an unknown option. The defaults named here are
// plain text: the real ones are set in parse_board_options, and a change there has to be repeated
// here. RADIO_OPTIONS_USAGE is joined on by literal concatenation, so it has to expand to a string
// literal.
const char boot_usage[] =
    "usage: ondrel boot [options]\n"
    "Powers up the board with a persistent flash image; its console is this terminal (raw mode: CTRL-C reaches\n"
    "the board, CTRL-] powers it off, as do SIGTERM, SIGINT and SIGHUP).\n"
    "  --flash PATH    flash image (default ~/.ondrel/flash.img; created blank)\n"
    "  --pty           put the console on a new pty and print its path\n"
    "  --log PATH      diagnostic UART log (default ~/.ondrel/diag.log)\n"
    "  --log-stderr    also write the diagnostic log to standard error\n"
    "  --drive-socket PATH  serve the USB drive as NBD on this Unix socket (default ~/.ondrel/drive.sock)\n"
    "  --audio FILE    write the I2S audio output to this WAV file (16-bit stereo)\n"
    "  --wiring FILE   attach the devices FILE lists (TOML; see the README); default: the bare DK's LEDs\n"
    "                  and buttons\n"
    "  --control PATH  serve the control socket (JSON lines) here (default ~/.ondrel/control.sock)\n"
    "  --arena BYTES   RAM for the board's heap (default 350568, the board's; larger only for benchmarks,\n"
    "                  smaller to see the board run out of RAM)\n"
    "  --flash-fault KIND[:N]  make the flash chip fail, for tests (N counts from power-up, default 1):\n"
    "                  read   every read from the Nth on fails (a chip that no longer answers)\n"
    "                  write  the Nth program or erase fails; later ones work\n"
    // clang-format off
    "                  cut    power is cut after the Nth program or erase: the chip answers nothing more\n"
    RADIO_OPTIONS_USAGE;
// clang-format on

const char help_usage[] =
    "usage: ondrel help [COMMAND]\n"
    "Shows what COMMAND does and its options; without one, every command with its options.\n";

// What parse_board_options gathers and power_up consumes. The strings are borrowed, not owned:
// they point into argv, at static buffers or at literals, all of which last as long as the
// process.
struct boot_args {
    sim_board_options board;
    board_devices_options devices;
    console_mode console = console_mode::terminal;
    const char *flash_fault = nullptr;  // none, or "read", "write" or "cut" with an optional ":N"
    // Counted from 1; parse_flash_fault refuses 0.
    uint64_t flash_fault_at = 1;
    const char *audio_output = nullptr;  // --audio FILE
};

// Parses KIND[:N] of --flash-fault into `out`. Answers false when it is not one.
bool parse_flash_fault(const char *v, boot_args &out) {
    // With "cut:3", the kind is the 3 characters before the colon and the count is 3; without a
    // colon, the whole string is the kind.
    const char *colon = strchr(v, ':');
    size_t len = colon != nullptr ? (size_t)(colon - v) : strlen(v);
    static const char *const kinds[] = {"read", "write", "cut"};
    out.flash_fault = nullptr;
    for (const char *k : kinds) {
        // The kind in `v` may end at a colon rather than a terminator, hence strncmp; comparing
        // the lengths first keeps a prefix such as "re" from passing as "read". The pointer kept
        // is the literal from `kinds`, so arm_flash_fault can compare it without the ":N".
        if (strlen(k) == len && strncmp(v, k, len) == 0) out.flash_fault = k;
    }
    if (out.flash_fault == nullptr) return false;
    if (colon != nullptr) {
        char *end = nullptr;
        out.flash_fault_at = strtoull(colon + 1, &end, 10);
        // Refuses "read:" (no digits), "read:5x" (strtoull stops at the x, so *end is not the
        // terminator) and "read:0".
        if (colon[1] == '\0' || *end != '\0' || out.flash_fault_at == 0) return false;
    }
    return true;
}

// parse_flash_fault lets just three kinds through, so whatever is neither "read" nor "write" here
// is "cut". Reads have their own call because they fail from the Nth on, while the other two kinds
// are tied to one program or erase.
void arm_flash_fault(const boot_args &args) {
    if (args.flash_fault == nullptr) return;
    if (strcmp(args.flash_fault, "read") == 0) {
        nor_flash_fail_reads_from(args.flash_fault_at);
    } else {
        nor_flash_arm_fault(strcmp(args.flash_fault, "write") == 0 ? nor_flash_fault::fail : nor_flash_fault::cut_after,
            args.flash_fault_at);
    }
}

// Parses the options shared by the commands that power up a board. Answers false on a bad option.
bool parse_board_options(int argc, char **argv, boot_args &out) {
    // Static because `out` keeps pointers to these buffers after the function has returned. A
    // second call would rewrite the defaults under an earlier boot_args.
    static char flash_path[4200], log_path[4200], socket_path[4200], control_path[4200];
    snprintf(flash_path, sizeof flash_path, "%s/flash.img", ondrel_state_dir().c_str());
    snprintf(log_path, sizeof log_path, "%s/diag.log", ondrel_state_dir().c_str());
    snprintf(socket_path, sizeof socket_path, "%s/drive.sock", ondrel_state_dir().c_str());
    out.board.flash_image = flash_path;
    out.board.log_path = log_path;
    out.board.drive_socket = socket_path;
    snprintf(control_path, sizeof control_path, "%s/control.sock", ondrel_state_dir().c_str());
    out.devices.control_path = control_path;
    // Lets the device code tell a default path from one the user asked for; only --control clears
    // it.
    out.devices.control_path_is_default = true;
    // Defaults go in before the loop so that options on the command line override them.
    radio_options_defaults(out.board);
    for (int i = 0; i < argc; i++) {
        // Radio options are tried first. Zero means the argument is not one of them and falls
        // through to the chain below, a negative result is a bad option, and a positive one means
        // it was taken. `i` goes by pointer so that the parser can step over a value.
        int radio = parse_radio_option(argc, argv, &i, out.board);
        if (radio != 0) {
            if (radio < 0) return false;
            continue;
        }
        const char *a = argv[i];
        // Takes the next argument as the option's value and advances the loop's own `i`, so the
        // value is not parsed as an option afterwards. The value is not inspected: in "--log
        // --pty", "--pty" becomes the log path.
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
        } else if (strcmp(a, "--wiring") == 0) {
            if ((out.devices.wiring_file = value(a)) == nullptr) return false;
        } else if (strcmp(a, "--control") == 0) {
            if ((out.devices.control_path = value(a)) == nullptr) return false;
            out.devices.control_path_is_default = false;
        } else if (strcmp(a, "--log-stderr") == 0) {
            out.board.log_stderr = true;
        } else if (strcmp(a, "--flash-fault") == 0) {
            const char *v = value(a);
            if (v == nullptr) return false;
            if (!parse_flash_fault(v, out)) {
                fprintf(stderr, "ondrel: --flash-fault takes read, write or cut, optionally with :N (N >= 1)\n");
                return false;
            }
        } else if (strcmp(a, "--audio") == 0) {
            if ((out.audio_output = value(a)) == nullptr) return false;
        } else if (strcmp(a, "--pty") == 0) {
            out.console = console_mode::pty;
        } else if (strcmp(a, "--arena") == 0) {
            const char *v = value(a);
            if (v == nullptr || !parse_arena_option(v, &out.board.arena_bytes)) return false;
        } else {
            fprintf(stderr, "ondrel: unknown option %s\n%s", a, boot_usage);
            return false;
        }
    }
    return true;
}

// Answers 2 when the wiring cannot be read, as for a bad option, and 1 when a later step fails.
// Once the board runs, the process ends through sim_power_off instead of returning here.
int power_up(boot_args &args) {
    wiring w;
    if (!board_devices_read(args.devices, w)) return 2;
    // Has to precede sim_board_init, which takes the board options this call may still change.
    radio_options_apply_wiring(w, args.board);
    power_off_on_signals(false);
    if (args.board.drive_socket != nullptr) {
        // Checked before the flash image is locked or opened, so a socket path that cannot be used
        // ends the command with the image untouched.
        int rc = nbd_check_unix_path(args.board.drive_socket);
        if (rc != 0) {
            fprintf(stderr, "ondrel: cannot serve the drive on %s: %s\n", args.board.drive_socket,
                rc == -EADDRINUSE ? "another board serves its drive there"
                : rc == -EEXIST   ? "a file that is not a socket is in the way"
                                  : strerror(-rc));
            return 1;
        }
    }
    // The lock comes before sim_board_init opens the image, so two boards do not work on one file.
    // Nothing releases it on the error returns below: it ends with the process.
    if (args.board.flash_image != nullptr && !lock_flash_image(args.board.flash_image, "ondrel")) return 1;
    int rc = sim_board_init(args.board);
    if (rc != 0) {
        fprintf(stderr, "ondrel: cannot open the flash image %s: %s\n", args.board.flash_image, strerror(-rc));
        return 1;
    }
    // Armed after sim_board_init, so flash accesses made during initialization do not hit the
    // fault, and before the firmware's main runs.
    arm_flash_fault(args);
    if (args.audio_output != nullptr && !audio_output_open(args.audio_output)) return 1;
    if (!board_devices_start(args.devices, w)) return 1;
    rc = console_attach(args.console);
    if (rc != 0) {
        fprintf(stderr, "ondrel: cannot open the console: %s\n", strerror(-rc));
        return 1;
    }
    sim_set_power_off_notice("ondrel: the board is off\n");
    // Runs the firmware and hands its result to sim_power_off. No return statement follows, so
    // this relies on that call not coming back.
    sim_power_off(sim_board_run_main());
}

int cmd_boot(int argc, char **argv) {
    boot_args args;
    if (!parse_board_options(argc, argv, args)) return 2;
    return power_up(args);
}

// Called only from the #else branches below, so a build with all three features leaves it unused;
// the attribute silences the warning.
[[maybe_unused]] int cmd_not_yet(const char *what) {
    fprintf(stderr, "ondrel: %s is not available on this board yet\n", what);
    return 2;
}

int cmd_run(int argc, char **argv) {
#if defined(ONDREL_HAVE_RUN_PROGRAM)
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

// Declared ahead because the table names cmd_help, while cmd_help itself searches the table.
int cmd_help(int argc, char **argv);

struct command {
    const char *name;
    int (*run)(int argc, char **argv);  // argv after the command's name
    const char *usage;                  // what `ondrel help NAME` and `ondrel NAME --help` show
};
// The order here is the order of the full listing. Commands left out of the build keep an entry
// with a one-line usage, so they answer "not available" rather than "unknown command".
const command commands[] = {
    {"boot", cmd_boot, boot_usage},
#if defined(ONDREL_HAVE_RUN_PROGRAM)
    {"run", cmd_run, run_program_usage},
#else
    {"run", cmd_run, "usage: ondrel run FILE.py [options]\n"},
#endif
#if defined(ONDREL_HAVE_DISASSEMBLE)
    {"dis", cmd_dis, disassemble_usage},
#else
    {"dis", cmd_dis, "usage: ondrel dis FILE.py\n"},
#endif
#if defined(ONDREL_HAVE_DRIVE_IMAGE)
    {"drive", cmd_drive, drive_image_usage},
#else
    {"drive", cmd_drive, "usage: ondrel drive <command> [arguments]\n"},
#endif
    {"help", cmd_help, help_usage},
};

// Matches the whole name, without abbreviations. The result points into the static table; null
// means there is no such command.
const command *find_command(const char *name) {
    for (const command &c : commands) {
        if (strcmp(name, c.name) == 0) return &c;
    }
    return nullptr;
}

void show_every_command(FILE *to) {
    fputs(usage, to);
    for (const command &c : commands) fprintf(to, "\n%s", c.usage);
}

int cmd_help(int argc, char **argv) {
    if (argc == 0) {
        show_every_command(stdout);
        return 0;
    }
    // Two or more names also give null, but only a single unknown name gets its own message before
    // the summary.
    const command *c = argc == 1 ? find_command(argv[0]) : nullptr;
    if (c == nullptr) {
        if (argc == 1) fprintf(stderr, "ondrel: unknown command %s\n", argv[0]);
        fputs(usage, stderr);
        return 2;
    }
    fputs(c->usage, stdout);
    return 0;
}

bool is_help_option(const char *a) { return strcmp(a, "--help") == 0 || strcmp(a, "-h") == 0; }
}  // namespace

int main(int argc, char **argv) {
    sim_board_set_argv(argv);
    if (argc < 2) {
        fputs(usage, stderr);
        return 2;
    }
    if (is_help_option(argv[1])) {
        show_every_command(stdout);
        return 0;
    }
    if (strcmp(argv[1], "--version") == 0) {
        printf("ondrel %s\n", hv_hal_firmware_version());
        return 0;
    }
    const command *c = find_command(argv[1]);
    if (c == nullptr) {
        fprintf(stderr, "ondrel: unknown command %s\n%s", argv[1], usage);
        return 2;
    }
    // Looks through every argument before the command runs, so help wins over bad options and
    // missing files, and even over a value: `ondrel boot --log -h` shows the help. Commands
    // therefore never receive --help or -h themselves.
    for (int i = 2; i < argc; i++) {
        if (is_help_option(argv[i])) {
            fputs(c->usage, stdout);
            return 0;
        }
    }
    // Drops the program and command names: for `ondrel boot --pty`, cmd_boot gets argc 1 and
    // argv[0] "--pty".
    return c->run(argc - 2, argv + 2);
}
