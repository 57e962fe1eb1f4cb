// Costs of synthesis and of the echo on the host, per 256-frame buffer, beside the host CPython computing
// the same buffers with the model of their arithmetic (tests/unit/synthio/model.py, through
// synthio_bench.py) in the same run. From the costs: how many notes with an envelope and a filter, and how
// many echoes, one core sustains at 22.05 and 44.1 kHz, on the host and on the board, taken as 50 times
// slower (the host's CoreMark per core, about 26,000, against the board's 515). Each timed item runs at
// least half a second. Build with -DCMAKE_BUILD_TYPE=Release.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

#include <string>

#include "py/gc.h"
#include "py/lexer.h"
#include "py/nlr.h"
#include "py/parse.h"
#include "py/runtime.h"
#include "py/stackctrl.h"
#include "shared-bindings/audiocore/__init__.h"

namespace {

constexpr double BOARD_SLOWDOWN = 26000.0 / 515.0;
constexpr double MIN_SECONDS = 0.5;

double now_s() {
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

void exec(const char *src) {
    hv_lexer_t *lex = hv_lexer_new_from_str_len(qstr_from_str("bench.py"), src, strlen(src), 0);
    hv_parse_compile_execute(lex, HV_PARSE_FILE_INPUT, hv_globals_get(), hv_locals_get());
}

// Microseconds per buffer of the global `source` made by `setup`, pulled for at least half a second.
double us_per_buffer(const char *setup) {
    exec(setup);
    hv_obj_t source = hv_load_global(qstr_from_str("source"));
    audiosample_reset_buffer(source, false, 0);
    uint8_t *buf;
    uint32_t len;
    long n = 0;
    double t0 = now_s(), t;
    do {
        for (int i = 0; i < 200; i++) {
            audiosample_get_buffer(source, false, 0, &buf, &len);
        }
        n += 200;
        t = now_s() - t0;
    } while (t < MIN_SECONDS);
    return t / n * 1e6;
}

// The CPython figure printed by the companion script for `item`.
double cpython_us(const char *item) {
    std::string cmd = std::string("python3 ") + SYNTHIO_BENCH_PY + " " + item;
    FILE *p = popen(cmd.c_str(), "r");
    double us = -1;
    if (p == nullptr || fscanf(p, "%lf", &us) != 1) {
        us = -1;
    }
    if (p != nullptr) {
        pclose(p);
    }
    return us;
}

const char *NOTES_SETUP = R"(
import synthio
env = synthio.Envelope(attack_time=0.01, decay_time=0.05, release_time=0.2, sustain_level=0.8)
source = synthio.Synthesizer(sample_rate=RATE, envelope=env)
notes = [synthio.Note(220 + 37 * k, filter=synthio.Biquad(synthio.FilterMode.LOW_PASS, 1200 + 50 * k, Q=1.1))
         for k in range(COUNT)]
source.press(notes)
)";

std::string with(const char *setup, int rate, int count) {
    std::string s = setup;
    s.replace(s.find("RATE"), 4, std::to_string(rate));
    s.replace(s.find("COUNT"), 5, std::to_string(count));
    return s;
}

const char *ECHO_SETUP = R"(
import array, audiocore, audiodelays
tone = audiocore.RawSample(array.array("h", [(k * 2654435761) % 40000 - 20000 for k in range(1024)]),
    sample_rate=RATE)
source = audiodelays.Echo(max_delay_ms=500, delay_ms=250, decay=0.7, mix=0.5, buffer_size=512, sample_rate=RATE,
    freq_shift=COUNT)
source.play(tone, loop=True)
)";

void sustained(const char *what, double per_item_us, double base_us) {
    for (int rate : {22050, 44100}) {
        double budget = 256.0 / rate * 1e6;
        double host = (budget - base_us) / per_item_us;
        double board = (budget - base_us * BOARD_SLOWDOWN) / (per_item_us * BOARD_SLOWDOWN);
        printf("  %s at %d Hz: a buffer lasts %.0f us; one core sustains %.0f on the host, %.1f on the board\n", what,
            rate, budget, host, board < 0 ? 0 : board);
    }
}

void run() {
    double idle = us_per_buffer(with(NOTES_SETUP, 22050, 0).c_str());
    double one = us_per_buffer(with(NOTES_SETUP, 22050, 1).c_str());
    double twelve = us_per_buffer(with(NOTES_SETUP, 22050, 12).c_str());
    double note = (twelve - idle) / 12;
    printf("synthesizer, 256-frame buffer: idle %.2f us, one note with envelope and filter %.2f us, twelve %.2f us\n",
        idle, one, twelve);
    printf("  one sounding note costs %.2f us per buffer on the host, %.1f us on the board (x%.1f)\n", note,
        note * BOARD_SLOWDOWN, BOARD_SLOWDOWN);
    double py_note = cpython_us("note");
    printf("  host CPython, the same buffer of one note by the model: %.0f us (%.0f times the board's code)\n", py_note,
        py_note / one);
    sustained("notes", note, idle);

    for (int tape = 0; tape < 2; tape++) {
        std::string setup = ECHO_SETUP;
        setup.replace(setup.find("COUNT"), 5, tape ? "True" : "False");
        setup.replace(setup.find("RATE"), 4, "22050");
        setup.replace(setup.find("RATE"), 4, "22050");
        double echo = us_per_buffer(setup.c_str());
        printf("echo (%s mode), 256-sample buffer: %.2f us on the host, %.1f us on the board\n",
            tape ? "tape" : "normal", echo, echo * BOARD_SLOWDOWN);
        double py_echo = cpython_us(tape ? "echo_tape" : "echo");
        printf("  host CPython, the same buffer by the model: %.0f us (%.0f times the board's code)\n", py_echo,
            py_echo / echo);
        sustained("echoes", echo, 0);
    }
}

}  // namespace

int main() {
    constexpr size_t heap_bytes = 4 * 1024 * 1024;
    constexpr size_t pystack_bytes = 16384;
    volatile int stack_top;
    hv_stack_set_top((void *)&stack_top);
    hv_stack_set_limit(256 * 1024);
    void *heap = aligned_alloc(16, heap_bytes);
    gc_init(heap, (uint8_t *)heap + heap_bytes);
    void *pystack = aligned_alloc(16, pystack_bytes);
    hv_pystack_init(pystack, (uint8_t *)pystack + pystack_bytes);
    hv_init();
    nlr_buf_t nlr;
    if (nlr_push(&nlr) == 0) {
        run();
        nlr_pop();
    } else {
        hv_obj_print_helper(&hv_plat_print, (hv_obj_t)nlr.ret_val, PRINT_EXC);
        printf("\n");
        return 1;
    }
    gc_deinit();
    return 0;
}
