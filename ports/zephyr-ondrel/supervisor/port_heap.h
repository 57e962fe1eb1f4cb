// The port allocator's internals, visible to the port and its tests.
#pragma once

#include <stddef.h>
#include <stdint.h>

// One RAM region the port allocator may manage: [start, end).
struct port_ram_region {
    uint8_t *start;
    uint8_t *end;
};

// The largest memory the pool allocator must be able to manage.
constexpr size_t ondrel_max_ram_size = 0x70000;

// Prepares the allocator over `regions` (port_heap_init passes the board's `ram_bounds`).
// Regions holding the C library's heap, or too small to use, are skipped with a diagnostic line.
void port_heap_init_regions(const port_ram_region *regions, size_t count);
// Bytes currently handed out from the pools.
size_t port_heap_pool_bytes_used(void);
// Number of regions that became pools.
uint8_t port_heap_valid_pool_count(void);
