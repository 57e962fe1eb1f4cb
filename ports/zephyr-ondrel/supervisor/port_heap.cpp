// The port allocator: memory that outlives a Python run. A TLSF pool allocator serves the RAM regions
// of the board that the C library does not already own; every request it cannot serve goes to the
// C library. On this board the C library's heap covers the only region, so the C library serves all.
#include "ports/zephyr-ondrel/supervisor/port_heap.h"

#include "lib/tlsf/tlsf.h"
#include "rtos/board.h"
#include "rtos/kernel.h"
#include "rtos/misc.h"
#include "supervisor/port.h"

namespace {
constexpr size_t max_regions = 4;

tlsf_t heap = nullptr;
pool_t pools[max_regions];
// The regions that became pools. A block belongs to a pool only if it lies in one of them: a request the
// pools could not serve came from the C library even when the C library's region is not in the table.
port_ram_region pool_regions[max_regions];
uint8_t valid_pool_count = 0;
size_t tlsf_heap_used = 0;
// Bounds of the region found to hold the C library heap; pointers inside go to libc_free.
uint8_t *zephyr_malloc_bottom = nullptr;
uint8_t *zephyr_malloc_top = nullptr;

bool from_c_library(void *ptr) {
    uint8_t *p = (uint8_t *)ptr;
    if (p >= zephyr_malloc_bottom && p < zephyr_malloc_top) return true;
    for (size_t i = 0; i < max_regions; i++) {
        if (pools[i] != nullptr && p >= pool_regions[i].start && p < pool_regions[i].end) return false;
    }
    return true;
}
}  // namespace

void port_heap_init_regions(const port_ram_region *regions, size_t count) {
    heap = nullptr;
    valid_pool_count = 0;
    tlsf_heap_used = 0;
    zephyr_malloc_bottom = zephyr_malloc_top = nullptr;
    for (pool_t &p : pools) p = nullptr;
    // Learn where the C library's heap lies from the address of a small allocation.
    void *probe = libc_malloc(32);
    libc_free(probe);
    for (size_t i = 0; i < count && i < max_regions; i++) {
        pool_regions[i] = regions[i];
        uint8_t *start = regions[i].start;
        uint8_t *end = regions[i].end;
        size_t size = (size_t)(end - start);
        if (size < 1024) {
            printk("Skipping region because the linker filled it up.\n");
            continue;
        }
        if ((uint8_t *)probe >= start && (uint8_t *)probe < end) {
            zephyr_malloc_bottom = start;
            zephyr_malloc_top = end;
            printk("Skipping region because Zephyr malloc is within bounds\n");
            continue;
        }
        printk("Init heap at %p - %p with size %d\n", (void *)start, (void *)end, (int)size);
        if (heap == nullptr) {
            heap = tlsf_create_with_pool(start, size, ondrel_max_ram_size);
            pools[i] = heap != nullptr ? tlsf_get_pool(heap) : nullptr;
        } else {
            pools[i] = tlsf_add_pool(heap, start + 4, size - 4);
        }
        if (pools[i] != nullptr) valid_pool_count++;
    }
}

void port_heap_init(void) {
    const port_ram_region ram_bounds[] = {{board_ram_image_end(), board_ram_top()}};
    port_heap_init_regions(ram_bounds, 1);
}

size_t port_heap_pool_bytes_used(void) { return tlsf_heap_used; }
uint8_t port_heap_valid_pool_count(void) { return valid_pool_count; }

void *port_malloc(size_t size, bool dma_capable) {
    (void)dma_capable;
    if (heap != nullptr) {
        void *block = tlsf_malloc(heap, size);
        if (block != nullptr) {
            tlsf_heap_used += tlsf_block_size(block);
            return block;
        }
    }
    return libc_malloc(size);
}

void port_free(void *ptr) {
    if (ptr == nullptr) return;
    if (heap == nullptr || from_c_library(ptr)) {
        libc_free(ptr);
        return;
    }
    tlsf_heap_used -= tlsf_block_size(ptr);
    tlsf_free(heap, ptr);
}

void *port_realloc(void *ptr, size_t size, bool dma_capable) {
    if (ptr == nullptr) return port_malloc(size, dma_capable);
    if (heap != nullptr && !from_c_library(ptr)) {
        size_t old_size = tlsf_block_size(ptr);
        void *block = tlsf_realloc(heap, ptr, size);
        if (block != nullptr) {
            tlsf_heap_used = tlsf_heap_used - old_size + tlsf_block_size(block);
        }
        return block;
    }
    return libc_realloc(ptr, size);
}

size_t port_heap_get_largest_free_size(void) {
    if (heap == nullptr) return libc_malloc_largest_free();
    return tlsf_pool_largest_fit(heap, tlsf_get_pool(heap));
}
