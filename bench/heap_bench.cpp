// Costs of the collected heap and of the interpreter's maps, each beside the host's reference from the same
// run: allocation and freeing against the C library's malloc/free, allocation churn with automatic
// collection, the cost of one collection per live block, and map insert/lookup rates against
// std::unordered_map. The heap runs in a 64 KiB first area (the board starts with 8 KiB and grows).
#include <stdio.h>
#include <stdlib.h>
#include <time.h>

#include <unordered_map>
#include <vector>

#include "py/gc.h"
#include "py/map.h"
#include "py/misc.h"
#include "py/obj.h"
#include "py/qstr.h"
#include "py/stackctrl.h"
#include "py/state.h"
#include "supervisor/port.h"

namespace {

double now_s() {
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

// Results are added to this volatile so that the compiler has to produce them. Without it, an
// unused malloc/free pair or a lookup could be removed and the loop would time nothing.
volatile uintptr_t sink = 0;
constexpr size_t area_bytes = 64 * 1024;

// Each block is freed before the next is requested, so the heap never holds more than one of them
// and the figure is for the allocator alone, without collections. Both loops do the same sink
// update, which adds the same small cost to each side.
void bench_alloc_free() {
    const int n = 2000000;
    for (size_t bytes : {16u, 64u, 256u}) {
        double t0 = now_s();
        for (int i = 0; i < n; ++i) {
            void *p = gc_alloc(bytes, 0);
            sink = sink + (uintptr_t)p;
            gc_free(p);
        }
        double heap = (now_s() - t0) / n * 1e9;
        t0 = now_s();
        for (int i = 0; i < n; ++i) {
            void *p = malloc(bytes);
            sink = sink + (uintptr_t)p;
            free(p);
        }
        double host = (now_s() - t0) / n * 1e9;
        printf("alloc+free %3u bytes: heap %.1f ns, host malloc/free %.1f ns\n", (unsigned)bytes, heap, host);
    }
}

// Allocation with a working set of `live` objects kept in a root array and the rest left to the collector.
void bench_churn() {
    const int n = 1000000;
    const size_t live = 256;
    // The benchmark borrows the readline history's storage. Whatever its first entry points to,
    // and everything reachable from there, survives a collection.
    void **ring = (void **)HV_STATE_VM(readline_hist);  // a root of every collection
    void **slots = (void **)gc_alloc(live * sizeof(void *), 0);
    // Storing the array in the root before the loop keeps it, and through it the 256 newest
    // blocks, alive while m_malloc collects.
    ring[0] = slots;
    double t0 = now_s();
    for (int i = 0; i < n; ++i) {
        // Overwriting a slot drops the only kept reference to the block stored 256 rounds earlier,
        // and nothing frees it by hand. Sizes run through 16, 32, 48 and 64 bytes, so the live
        // blocks need about 256 * 40 = 10,240 bytes of the 64 KiB area and the rest fills with
        // garbage until a collection.
        slots[size_t(i) % live] = m_malloc(16 + 16 * size_t(i % 4));
    }
    double heap = (now_s() - t0) / n * 1e9;
    std::vector<void *> host_slots(live, nullptr);
    t0 = now_s();
    for (int i = 0; i < n; ++i) {
        void *&s = host_slots[size_t(i) % live];
        // With malloc the old block must be released explicitly. In the first 256 rounds the slot
        // is still null, and free does nothing.
        free(s);
        s = malloc(16 + 16 * size_t(i % 4));
    }
    double host = (now_s() - t0) / n * 1e9;
    for (void *p : host_slots) {
        free(p);
    }
    // Letting go of the root turns the array and its blocks into garbage, so they do not take up
    // room in the next benchmark.
    ring[0] = nullptr;
    printf(
        "churn, 256 live of 16-64 bytes: heap %.1f ns per allocation (collections included), "
        "host malloc+free %.1f ns\n",
        heap, host);
}

// One full collection over a linked list of `count` live 32-byte blocks.
void bench_collect() {
    // The largest list takes 1800 * 32 = 57,600 of the area's 65,536 bytes, so a much higher count
    // would not fit.
    for (size_t count : {100u, 1000u, 1800u}) {
        void **ring = (void **)HV_STATE_VM(readline_hist);
        void **head = nullptr;
        for (size_t i = 0; i < count; ++i) {
            void **node = (void **)m_malloc(32);
            node[0] = head;
            head = node;
            // The root follows the newest node at every step. An allocation further on may
            // collect, and a list not yet rooted could then be lost while it is being built.
            ring[0] = head;
        }
        const int rounds = 2000;
        double t0 = now_s();
        // Nothing is allocated between rounds, so each collection walks the same list. The time
        // per block also contains the fixed cost of a collection, which weighs most at 100 blocks.
        for (int r = 0; r < rounds; ++r) {
            gc_collect();
        }
        double t = (now_s() - t0) / rounds;
        ring[0] = nullptr;
        head = nullptr;
        // Both references to the list are gone by now, so this untimed collection empties the heap
        // of it before the next, longer list is built.
        gc_collect();
        printf("collection with %4u live blocks: %.1f us (%.1f ns per live block)\n", (unsigned)count, t * 1e6,
            t / double(count) * 1e9);
    }
}

// Times the same work on both maps: filling from empty with 1000 integer keys, then finding every
// key, and last a small table of names. The insert figures include the growth of the table,
// because each round starts again without the earlier capacity.
void bench_map() {
    const hv_int_t n = 1000;
    const int rounds = 200;
    hv_map_t m;
    double t0 = now_s();
    for (int r = 0; r < rounds; ++r) {
        hv_map_init(&m, 0);
        for (hv_int_t k = 0; k < n; ++k) {
            // The lookup adds the missing key and returns its slot, into which the value is
            // stored. Keys are 0, 7, 14 up to 6993, and small integers are held in the object word
            // itself, so no key needs an allocation.
            hv_map_lookup(&m, HV_OBJ_NEW_SMALL_INT(k * 7), HV_MAP_LOOKUP_ADD_IF_NOT_FOUND)->value =
                HV_OBJ_NEW_SMALL_INT(k);
        }
        // The last round's map is kept, since the lookup loop below needs it filled.
        if (r + 1 < rounds) {
            hv_map_deinit(&m);
        }
    }
    double insert = (now_s() - t0) / (double(rounds) * double(n)) * 1e9;
    t0 = now_s();
    for (int r = 0; r < rounds; ++r) {
        for (hv_int_t k = 0; k < n; ++k) {
            // Every key was inserted above, so the lookup always returns a slot to read from.
            sink = sink + (uintptr_t)hv_map_lookup(&m, HV_OBJ_NEW_SMALL_INT(k * 7), HV_MAP_LOOKUP)->value;
        }
    }
    double lookup = (now_s() - t0) / (double(rounds) * double(n)) * 1e9;
    hv_map_deinit(&m);

    std::unordered_map<uint32_t, uint32_t> ref;
    t0 = now_s();
    for (int r = 0; r < rounds; ++r) {
        ref.clear();
        // clear keeps the bucket array. The rehash lets it shrink, so that this map, too, pays for
        // growing again in each round.
        ref.rehash(0);
        for (hv_int_t k = 0; k < n; ++k) {
            ref[uint32_t(k * 7)] = uint32_t(k);
        }
    }
    double ref_insert = (now_s() - t0) / (double(rounds) * double(n)) * 1e9;
    t0 = now_s();
    for (int r = 0; r < rounds; ++r) {
        for (hv_int_t k = 0; k < n; ++k) {
            sink = sink + ref.find(uint32_t(k * 7))->second;
        }
    }
    double ref_lookup = (now_s() - t0) / (double(rounds) * double(n)) * 1e9;
    printf("map, 1000 int keys: insert %.1f ns, lookup %.1f ns; std::unordered_map insert %.1f ns, lookup %.1f ns\n",
        insert, lookup, ref_insert, ref_lookup);

    // Attribute-style lookups: a namespace of interned names, compared by word only.
    const qstr names[] = {HV_QSTR_append, HV_QSTR_clear, HV_QSTR_close, HV_QSTR_copy, HV_QSTR_count, HV_QSTR_extend,
        HV_QSTR_index, HV_QSTR_insert, HV_QSTR_pop, HV_QSTR_remove, HV_QSTR_reverse, HV_QSTR_sort};
    const size_t nn = sizeof(names) / sizeof(names[0]);
    hv_map_init(&m, 0);
    for (qstr q : names) {
        hv_map_lookup(&m, HV_OBJ_NEW_QSTR(q), HV_MAP_LOOKUP_ADD_IF_NOT_FOUND)->value = HV_OBJ_NEW_SMALL_INT(1);
    }
    std::unordered_map<uint32_t, uint32_t> ref_names;
    for (qstr q : names) {
        ref_names[uint32_t(q)] = 1;
    }
    const int lookups = 5000000;
    t0 = now_s();
    for (int i = 0; i < lookups; ++i) {
        // Here the slot's address is enough for the sink. The index arithmetic is part of both
        // timed loops, so it raises both figures alike.
        sink = sink + (uintptr_t)hv_map_lookup(&m, HV_OBJ_NEW_QSTR(names[size_t(i) % nn]), HV_MAP_LOOKUP);
    }
    double qlookup = (now_s() - t0) / lookups * 1e9;
    t0 = now_s();
    for (int i = 0; i < lookups; ++i) {
        sink = sink + ref_names.find(uint32_t(names[size_t(i) % nn]))->second;
    }
    double ref_qlookup = (now_s() - t0) / lookups * 1e9;
    hv_map_deinit(&m);
    printf("namespace of 12 interned names: lookup %.1f ns; std::unordered_map %.1f ns\n", qlookup, ref_qlookup);
}

}  // namespace

int main() {
    int top = 0;
    hv_stack_set_top(&top);
    hv_stack_set_limit(64 * 1024);
    qstr_init();
    void *area = port_malloc(area_bytes, false);
    if (area == nullptr) {
        printf("no memory for the heap\n");
        return 1;
    }
    gc_init(area, (uint8_t *)area + area_bytes);
    printf("heap: first area %u bytes (host build, -m32)\n", (unsigned)area_bytes);
    bench_alloc_free();
    bench_churn();
    bench_collect();
    bench_map();
    // The collected heap lives inside the area, so it is shut down before the memory goes back to
    // the port.
    gc_deinit();
    port_free(area);
    return 0;
}
