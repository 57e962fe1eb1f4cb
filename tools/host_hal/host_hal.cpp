// The core's outward interface (py/hal.h) on the host.
#include "tools/host_hal/host_hal.h"

#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <time.h>

#include "board_identity.h"
#include "py/hal.h"
#include "py/hal_identity.h"
#include "py/objfun.h"
#include "py/runtime.h"

namespace {

size_t heap_budget = 16 * 1024 * 1024;
// Sum of the sizes callers asked for; headers and rounding are not charged to the budget.
size_t heap_in_use = 0;
bool (*entropy_source)(uint8_t *buf, size_t len) = nullptr;
void (*stdout_writer)(const char *str, size_t len) = nullptr;
void (*check_point_work)(void) = nullptr;

// Each heap area carries its size in front, so freeing returns it to the budget.
struct area_header {
    size_t size;
    size_t pad[3];  // keeps the area 16-byte aligned
};

uint64_t now_ms() {
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return (uint64_t)ts.tv_sec * 1000 + (uint64_t)ts.tv_nsec / 1000000;
}
// Taken during static initialization, so hv_hal_ticks_ms counts from about the program's start.
const uint64_t start_ms = now_ms();

}  // namespace

void host_hal_set_heap_budget(size_t bytes) { heap_budget = bytes; }
void host_hal_set_entropy(bool (*source)(uint8_t *buf, size_t len)) { entropy_source = source; }
void host_hal_set_stdout(void (*write)(const char *str, size_t len)) { stdout_writer = write; }
// The work runs at every check point, so the flag stays set while there is any.
void host_hal_set_check_point(void (*work)(void)) {
    check_point_work = work;
    hv_hal_background_pending = work != nullptr;
}

// ---- Console ----

void hv_hal_stdout_tx_strn(const char *str, size_t len) {
    if (stdout_writer != nullptr) {
        stdout_writer(str, len);
        return;
    }
    fwrite(str, 1, len, stdout);
    fflush(stdout);
}

int hv_hal_stdin_rx_chr(void) {
    int c = getchar();
    return c == EOF ? 4 : c;  // the end of input reads as CTRL-D, as the console's
}

uintptr_t hv_hal_stdio_poll(uintptr_t) { return 0; }

// Appends to `line` up to a newline, which is consumed but not stored. The end of input answers 4
// only on an empty line: "ab" without a newline answers 0 with "ab", and a following call with an
// empty line answers 4.
int hv_hal_readline(vstr_t *line, const char *prompt) {
    hv_hal_stdout_tx_strn(prompt, strlen(prompt));
    for (;;) {
        int c = getchar();
        if (c == EOF) {
            return line->len == 0 ? 4 : 0;
        }
        if (c == '\n') {
            return 0;
        }
        vstr_add_byte(line, (uint8_t)c);
    }
}

// ---- Time ----

uint64_t hv_hal_ticks_ms(void) { return now_ms() - start_ms; }

// Sleeps in steps of 1 ms so that an exception that becomes pending ends the wait early. The
// exception stays pending; raising it is left to others.
void hv_hal_delay_ms(uint32_t ms) {
    uint64_t end = now_ms() + ms;
    while (!hv_hal_is_interrupted() && now_ms() < end) {
        struct timespec ts = {0, 1000000};
        nanosleep(&ts, nullptr);
    }
}

// ---- Check points and interrupts ----

volatile uint8_t hv_hal_background_pending = 0;

void hv_hal_run_background(void) {
    if (check_point_work != nullptr) {
        check_point_work();
    }
}
bool hv_hal_is_interrupted(void) { return HV_STATE_THREAD(hv_pending_exception) != HV_OBJ_NULL; }
// The host programs are single-threaded: nothing to exclude.
void hv_hal_critical_enter(void) {}
void hv_hal_critical_exit(void) {}

// ---- Fatal failures ----

void hv_hal_fatal_restart(hv_hal_fatal_t reason) {
    fprintf(stderr, "fatal: %s\n",
        reason == hv_hal_fatal_t::GC_ALLOC_OUTSIDE_VM ? "heap allocation outside the interpreter"
                                                      : "exception with no handler");
    abort();
}

// ---- Memory ----

void *hv_hal_heap_area_alloc(size_t size) {
    // Comparing with what is left, instead of adding `size` to heap_in_use, keeps a huge request
    // from wrapping around and passing.
    if (size > heap_budget - heap_in_use) {
        return nullptr;
    }
    // The total is rounded up to a multiple of 16, as aligned_alloc expects. With a 32-byte
    // header, a request for 100 bytes takes 147 & ~15 = 144.
    area_header *h = (area_header *)aligned_alloc(16, (sizeof(area_header) + size + 15) & ~(size_t)15);
    if (h == nullptr) {
        return nullptr;
    }
    h->size = size;
    heap_in_use += size;
    return h + 1;
}

// Steps back over the header to find the size, so `block` must be exactly a pointer that
// hv_hal_heap_area_alloc returned. Null is accepted, which lets callers free a pair of areas when
// only one was obtained.
void hv_hal_heap_area_free(void *block) {
    if (block == nullptr) {
        return;
    }
    area_header *h = (area_header *)block - 1;
    heap_in_use -= h->size;
    free(h);
}

// Answers the budget that is left, not a measured block: the host's allocator may still fail below
// it.
size_t hv_hal_heap_area_largest_free(void) { return heap_budget - heap_in_use; }

void hv_hal_gc_collect_roots(void) {}

// ---- Entropy ----

bool hv_hal_entropy(uint8_t *buf, size_t len) {
    if (entropy_source != nullptr) {
        return entropy_source(buf, len);
    }
    // A short read counts as failure, as does an error (-1), so true means the whole buffer was
    // filled.
    return getrandom(buf, len, 0) == (ssize_t)len;
}

// ---- Identity ----

HV_HAL_DEFINE_IDENTITY(ONDREL_FIRMWARE_VERSION, ONDREL_FIRMWARE_VERSION_NUMBERS, "host");

// ---- Files: the host's, read-only ----

hv_import_stat_t hv_hal_import_stat(const char *path) {
    // Any failure of stat, a denied path included, reads as "does not exist"; whatever is not a
    // directory counts as a file.
    struct stat st;
    if (stat(path, &st) != 0) {
        return HV_IMPORT_STAT_NO_EXIST;
    }
    return S_ISDIR(st.st_mode) ? HV_IMPORT_STAT_DIR : HV_IMPORT_STAT_FILE;
}

hv_obj_t hv_hal_open(size_t, const hv_obj_t *, hv_map_t *) { hv_raise_OSError(EPERM); }

void hv_hal_reader_new_file(hv_reader_t *reader, qstr filename) {
    FILE *f = fopen(qstr_str(filename), "rb");
    if (f == nullptr) {
        hv_raise_OSError(ENOENT);
    }
    fseek(f, 0, SEEK_END);
    // The size comes from seeking to the end; ftell answers -1 when the stream has no position,
    // and that becomes EIO below.
    long size = ftell(f);
    fseek(f, 0, SEEK_SET);
    if (size < 0) {
        fclose(f);
        hv_raise_OSError(EIO);
    }
    // The buffer comes from the heap, which may raise MemoryError: the file is closed first.
    uint8_t *buf = nullptr;
    nlr_buf_t nlr;
    if (nlr_push(&nlr) == 0) {
        // The extra byte keeps the request above zero for an empty file.
        buf = m_new(uint8_t, (size_t)size + 1);
        nlr_pop();
    } else {
        fclose(f);
        nlr_jump(nlr.ret_val);
    }
    size_t got = fread(buf, 1, (size_t)size, f);
    fclose(f);
    // The reader gets the count really read, which may be below `size`, and separately the
    // allocated size of the buffer.
    hv_reader_new_mem(reader, buf, got, (size_t)size + 1);
}
