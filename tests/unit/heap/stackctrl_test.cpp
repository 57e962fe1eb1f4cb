// The C-stack depth check and the Python-stack arena.
#include <gtest/gtest.h>

#include "py/nlr.h"
#include "py/obj.h"
#include "py/objexcept.h"
#include "py/stackctrl.h"
#include "py/state.h"
#include "tests/unit/heap/heap_fixture.h"

namespace {


using Stacks = HeapTest;
// Static storage, so its address cannot lie inside an arena that is local to a test.
int depth_marker;

TEST_F(Stacks, PythonStackRoundsToEightAndFreesBackToAPoint) {
    alignas(8) uint8_t arena[64];
    hv_pystack_init(arena, arena + sizeof(arena));
    // Sizes 3, 9 and 8 round up to 8, 16 and 8, giving offsets 0, 8 and 24 and a total of 32.
    uint8_t *a = (uint8_t *)hv_pystack_alloc(3);
    uint8_t *b = (uint8_t *)hv_pystack_alloc(9);
    uint8_t *c = (uint8_t *)hv_pystack_alloc(8);
    EXPECT_EQ(a, arena);
    EXPECT_EQ(b, arena + 8);
    EXPECT_EQ(c, arena + 24);
    EXPECT_EQ(hv_pystack_usage(), 32u);
    hv_pystack_free(b);  // frees b and everything after it
    EXPECT_EQ(hv_pystack_usage(), 8u);
    EXPECT_EQ(hv_pystack_alloc(56), arena + 8);  // exactly to the end
    EXPECT_EQ(hv_pystack_limit(), 0u);
    uint8_t *outside = (uint8_t *)&depth_marker;
    hv_pystack_free(outside);  // not inside the arena: ignored
    EXPECT_EQ(hv_pystack_usage(), 64u);
    // The arena dies with this frame, so the thread state must not keep pointing into it.
    HV_STATE_THREAD(pystack_start) = HV_STATE_THREAD(pystack_cur) = nullptr;
}

TEST_F(Stacks, ExhaustedPythonStackRaisesAndChangesNothing) {
    alignas(8) uint8_t arena[32];
    hv_pystack_init(arena, arena + sizeof(arena));
    hv_pystack_alloc(16);
    // With 16 bytes left, 17 and 20 both round up to 24 and fail; SIZE_MAX covers a size whose
    // rounding would wrap around.
    for (size_t n : {17u, 20u, 1000u, SIZE_MAX}) {
        EXPECT_EQ(raised_by([&] { hv_pystack_alloc(n); }), &hv_type_RuntimeError) << n;
        EXPECT_EQ(hv_pystack_usage(), 16u);
    }
    EXPECT_EQ(hv_pystack_alloc(16), arena + 16);
    HV_STATE_THREAD(pystack_start) = HV_STATE_THREAD(pystack_cur) = nullptr;
}

// A non-local return restores the Python-stack position of its push.
TEST_F(Stacks, NonLocalReturnRestoresThePythonStack) {
    alignas(8) uint8_t arena[64];
    hv_pystack_init(arena, arena + sizeof(arena));
    hv_pystack_alloc(8);
    // The 24 bytes fit and bring usage to 32; the 64 then exceed the 32 left and raise, which must
    // drop usage back to 8.
    EXPECT_EQ(raised_by([] {
        hv_pystack_alloc(24);
        hv_pystack_alloc(64);
    }),
        &hv_type_RuntimeError);
    EXPECT_EQ(hv_pystack_usage(), 8u);
    HV_STATE_THREAD(pystack_start) = HV_STATE_THREAD(pystack_cur) = nullptr;
}

// Counts frames entered. It lives outside them because the raise skips their returns.
int depth = 0;
// Recurses until the depth check raises.
__attribute__((noinline)) void recurse(int n) {
    // Volatile keeps the array in the frame, so each level takes at least 256 bytes.
    volatile char pad[256];
    pad[0] = 1;
    ++depth;
    hv_cstack_check();
    if (n > 0) {
        recurse(n - 1);
    }
    // Work after the recursive call keeps it from becoming a tail call that reuses the frame.
    pad[1] = pad[0];
}

TEST_F(Stacks, DeepRecursionStopsAtTheLimit) {
    hv_stack_ctrl_init();
    hv_stack_set_limit(64 * 1024);
    depth = 0;
    EXPECT_EQ(raised_by([] { recurse(1 << 20); }), &hv_type_RuntimeError);
    EXPECT_GT(depth, 64 * 1024 / 1024);
    EXPECT_LT(depth, 64 * 1024 / 256 + 1);
    // Usable again afterwards.
    depth = 0;
    hv_stack_set_limit(32 * 1024);
    EXPECT_EQ(raised_by([] { recurse(1 << 20); }), &hv_type_RuntimeError);
    EXPECT_LT(depth, 32 * 1024 / 256 + 1);
    // Well within the limit here. Called below the test's frame: a tail call from it would run the check
    // in a frame above the recorded top.
    EXPECT_EQ(raised_by([] { hv_cstack_check(); }), nullptr);
}

// A check made above the recorded top (in a caller of the frame that recorded it) is within the limit.
// (Not a tail call: the top is recorded in a frame below this one.)
__attribute__((noinline)) void record_top_here() {
    volatile char pad[64];
    pad[0] = 1;
    hv_stack_ctrl_init();
    pad[1] = pad[0];
}

TEST_F(Stacks, CheckAboveTheRecordedTopIsWithinTheLimit) {
    record_top_here();
    hv_stack_set_limit(1024);
    EXPECT_EQ(hv_stack_usage(), 0u);
    EXPECT_EQ(raised_by([] { recurse(0); }), nullptr);
}

}  // namespace
