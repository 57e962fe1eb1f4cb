// The simulated board as a whole: power-up, its RAM arena, identity, randomness, reboot, power-off.
#include <errno.h>
#include <fcntl.h>
#include <pthread.h>
#include <stdlib.h>
#include <string.h>
#include <sys/random.h>
#include <unistd.h>

#include "lib/tlsf/tlsf.h"
#include "rtos/board.h"
#include "rtos/kernel.h"
#include "rtos/misc.h"
#include "sim/devices/nor_flash.h"
#include "sim/rtos/internal.h"
#include "sim/rtos/sim.h"
#include "sim/rtos/usb_sim.h"

namespace {
pthread_mutex_t heap_mutex = PTHREAD_MUTEX_INITIALIZER;
tlsf_t heap = nullptr;   // guarded by heap_mutex
size_t heap_in_use = 0;  // bytes of allocated blocks, guarded by heap_mutex
size_t heap_peak = 0;    // highest heap_in_use since power-up or the last reset, guarded by heap_mutex
uint8_t *arena = nullptr;
size_t arena_bytes = 0;
bool initialised = false;
uint8_t device_id[8] = {0x4f, 0x4e, 0x44, 0x52, 0x45, 0x4c, 0x00, 0x01};

void arena_init(size_t bytes) {
    if (arena != nullptr) return;
    // Host memory standing for the board's RAM; everything the firmware allocates comes from here.
    void *mem = nullptr;
    if (posix_memalign(&mem, 16, bytes) != 0) abort();
    arena = (uint8_t *)mem;
    arena_bytes = bytes;
    heap = tlsf_create_with_pool(arena, arena_bytes, arena_bytes);
}

void ensure_heap() {
    if (heap == nullptr) arena_init(SIM_BOARD_ARENA_BYTES);
}

uint64_t fnv1a(const char *s) {
    uint64_t h = 1469598103934665603ull;
    for (; *s != '\0'; s++) h = (h ^ (uint8_t)*s) * 1099511628211ull;
    return h;
}
}  // namespace

// The RAM region of the board, for the port allocator's region table.
uint8_t *sim_board_ram_start(void) {
    pthread_mutex_lock(&heap_mutex);
    ensure_heap();
    pthread_mutex_unlock(&heap_mutex);
    return arena;
}
uint8_t *sim_board_ram_end(void) { return sim_board_ram_start() + arena_bytes; }

int sim_board_init(const sim_board_options &options) {
    if (initialised) return 0;
    if (options.log_path != nullptr) sim_log_open(options.log_path);
    sim_log_set_stderr(options.log_stderr);
    pthread_mutex_lock(&heap_mutex);
    arena_init(options.arena_bytes);
    pthread_mutex_unlock(&heap_mutex);
    int rc = nor_flash_attach(options.flash_image);
    if (rc != 0) return rc;
    if (options.flash_image != nullptr) {
        char *full = realpath(options.flash_image, nullptr);
        uint64_t h = fnv1a(full != nullptr ? full : options.flash_image);
        free(full);
        memcpy(device_id, &h, sizeof device_id);
    }
    sim_usb_set_drive_socket(options.drive_socket);
    sim_radio_configure(options.radio_dir, options.ble_distance_m,
        options.ble_address_given ? options.ble_address : nullptr, options.flash_image != nullptr);
    sim_timers_start();
    initialised = true;
    return 0;
}

bool sim_board_initialised(void) { return initialised; }

void *libc_malloc(size_t size) {
    pthread_mutex_lock(&heap_mutex);
    ensure_heap();
    void *p = heap != nullptr ? tlsf_malloc(heap, size) : nullptr;
    heap_in_use += tlsf_block_size(p);
    if (heap_in_use > heap_peak) heap_peak = heap_in_use;
    pthread_mutex_unlock(&heap_mutex);
    return p;
}

void libc_free(void *ptr) {
    if (ptr == nullptr) return;
    pthread_mutex_lock(&heap_mutex);
    heap_in_use -= tlsf_block_size(ptr);
    tlsf_free(heap, ptr);
    pthread_mutex_unlock(&heap_mutex);
}

void *libc_realloc(void *ptr, size_t size) {
    pthread_mutex_lock(&heap_mutex);
    ensure_heap();
    size_t old = tlsf_block_size(ptr);
    void *p = tlsf_realloc(heap, ptr, size);
    if (p != nullptr || size == 0) {
        heap_in_use = heap_in_use - old + tlsf_block_size(p);
        if (heap_in_use > heap_peak) heap_peak = heap_in_use;
    }
    pthread_mutex_unlock(&heap_mutex);
    return p;
}

size_t libc_malloc_largest_free(void) {
    pthread_mutex_lock(&heap_mutex);
    ensure_heap();
    size_t fit = tlsf_pool_largest_fit(heap, tlsf_get_pool(heap));
    pthread_mutex_unlock(&heap_mutex);
    return fit;
}

size_t sim_board_ram_peak(void) {
    pthread_mutex_lock(&heap_mutex);
    size_t peak = heap_peak;
    pthread_mutex_unlock(&heap_mutex);
    return peak;
}

void sim_board_ram_peak_reset(void) {
    pthread_mutex_lock(&heap_mutex);
    heap_peak = heap_in_use;
    pthread_mutex_unlock(&heap_mutex);
}

ssize_t hwinfo_get_device_id(uint8_t *buffer, size_t length) {
    size_t n = length < sizeof device_id ? length : sizeof device_id;
    memcpy(buffer, device_id, n);
    return (ssize_t)n;
}

int sys_csrand_get(void *dst, size_t len) {
    uint8_t *p = (uint8_t *)dst;
    while (len > 0) {
        ssize_t got = getrandom(p, len, 0);
        if (got < 0) {
            if (errno == EINTR) continue;
            return -EIO;
        }
        p += got;
        len -= (size_t)got;
    }
    return 0;
}

// ---- Power-off and reboot ----
namespace {
constexpr int max_power_handlers = 8;
void (*power_handlers[max_power_handlers])(void);
int power_handler_count = 0;
char **saved_argv = nullptr;
const char *power_off_notice = nullptr;

void run_power_handlers() {
    for (int i = power_handler_count; i-- > 0;) power_handlers[i]();
}
}  // namespace

void sim_on_power_off(void (*handler)(void)) {
    if (power_handler_count < max_power_handlers) power_handlers[power_handler_count++] = handler;
}

void sim_board_set_argv(char **argv) { saved_argv = argv; }

void sim_set_power_off_notice(const char *text) { power_off_notice = text; }

void sim_power_off(int code) {
    run_power_handlers();
    if (power_off_notice != nullptr && write(2, power_off_notice, strlen(power_off_notice)) < 0) {
    }
    _exit(code);
}

void sys_reboot(int type) {
    (void)type;
    printk("reboot\n");
    run_power_handlers();
    // A fresh process is a board whose RAM starts over; the flash image persists on disk.
    if (saved_argv != nullptr) {
        setenv("ONDREL_REBOOTED", "1", 1);
        execv("/proc/self/exe", saved_argv);
    }
    // Only the `ondrel` command can restart the board. Anywhere else (a unit test) a reboot is a
    // failure of the program that asked for it, so it must not look like a clean exit.
    static const char msg[] = "sys_reboot: the board was reset (no command line to restart it with)\n";
    if (write(2, msg, sizeof msg - 1) < 0) {
    }
    _exit(SIM_EXIT_REBOOTED);
}

uint8_t *board_ram_image_end(void) { return sim_board_ram_start(); }
uint8_t *board_ram_top(void) { return sim_board_ram_end(); }
