// Non-local return: handlers, nesting, jump callbacks and the Python-stack pointer.
#include <gtest/gtest.h>

#include <vector>

#include "py/nlr.h"
#include "py/obj.h"
#include "py/stackctrl.h"
#include "py/state.h"

namespace {

// Exercises jumps out of nested C calls to a handler set by nlr_push, and what a jump does on the
// way. Handlers and jump callbacks form two chains whose tops are in the thread state; the fixture
// empties both before a test and requires them empty after it. Callbacks append their ids to a
// shared log, so their order can be compared. Normal completion must pop its handler, while a jump
// unlinks the handler it reaches.
std::vector<int> callback_log;

struct logged_node_t {
    nlr_jump_callback_node_t node;  // first, so the callback reaches the record from the node's address
    int id;
};

void log_callback(void *ctx) { callback_log.push_back(((logged_node_t *)ctx)->id); }

// Kept out of line so that the jump starts in a frame of its own; the value travels as a small
// integer and is read back from ret_val.
[[noreturn]] __attribute__((noinline)) void raise_value(int v) { nlr_jump(hv_obj_new_small_int(v)); }

// Raises `v` from `depth` calls further down the C stack.
__attribute__((noinline)) int deeper(int depth, int v) {
    if (depth < 0) {
        return 0;
    }
    if (depth == 0) {
        raise_value(v);
    }
    // Adding one after the call keeps it out of tail position, so the recursion is meant to hold
    // real frames for the jump to cross.
    return deeper(depth - 1, v) + 1;
}

class Nlr : public ::testing::Test {
protected:
    void SetUp() override {
        callback_log.clear();
        HV_STATE_THREAD(nlr_top) = nullptr;
        HV_STATE_THREAD(nlr_jump_callback_top) = nullptr;
    }
    void TearDown() override {
        EXPECT_EQ(HV_STATE_THREAD(nlr_top), nullptr);
        EXPECT_EQ(HV_STATE_THREAD(nlr_jump_callback_top), nullptr);
    }
};

TEST_F(Nlr, PushReturnsZeroThenOneWithTheRaisedValue) {
    nlr_buf_t nlr;
    // Volatile because it changes between the push and the jump; a copy held in a register could
    // revert.
    volatile int reached = 0;
    if (nlr_push(&nlr) == 0) {
        reached = 1;
        nlr_pop();
    } else {
        reached = 2;
    }
    EXPECT_EQ(reached, 1);

    if (nlr_push(&nlr) == 0) {
        reached = 3;
        deeper(20, 77);
        nlr_pop();
        FAIL() << "the jump did not happen";
    } else {
        EXPECT_EQ(reached, 3);  // a volatile local changed before the jump keeps its value
        EXPECT_EQ(nlr.ret_val, hv_obj_new_small_int(77));
    }
}

TEST_F(Nlr, JumpsReachTheNewestHandlerOnly) {
    nlr_buf_t outer, inner;
    volatile int inner_caught = 0, outer_caught = 0;
    if (nlr_push(&outer) == 0) {
        if (nlr_push(&inner) == 0) {
            raise_value(1);
        } else {
            inner_caught = hv_obj_small_int_value(inner.ret_val);
            EXPECT_EQ(HV_STATE_THREAD(nlr_top), &outer);  // the inner buffer was unlinked
        }
        // The inner handler is already gone, so a raise from its own catch branch goes outward.
        raise_value(2);  // now to the outer handler
    } else {
        outer_caught = hv_obj_small_int_value(outer.ret_val);
    }
    EXPECT_EQ(inner_caught, 1);
    EXPECT_EQ(outer_caught, 2);
}

// Both nodes live in this frame, which the jump abandons without popping them, so the callbacks
// must run while the frame is still intact. With first_id 1 the log reads 2, 1.
__attribute__((noinline)) void register_and_raise(int first_id) {
    logged_node_t a = {{}, first_id};
    nlr_push_jump_callback(&a.node, log_callback);
    logged_node_t b = {{}, first_id + 1};
    nlr_push_jump_callback(&b.node, log_callback);
    deeper(5, 9);
}

TEST_F(Nlr, JumpRunsTheCallbacksRegisteredAfterTheHandlerNewestFirst) {
    logged_node_t before = {{}, 100};
    nlr_push_jump_callback(&before.node, log_callback);
    nlr_buf_t nlr;
    if (nlr_push(&nlr) == 0) {
        register_and_raise(1);
        nlr_pop();
    }
    EXPECT_EQ(callback_log, (std::vector<int>{2, 1}));
    // The callback registered before the handler is still registered and has not run.
    EXPECT_EQ(HV_STATE_THREAD(nlr_jump_callback_top), &before.node);
    // Runs the remaining callback and leaves the chain empty, as TearDown requires.
    nlr_pop_jump_callback(true);
    EXPECT_EQ(callback_log, (std::vector<int>{2, 1, 100}));
}

TEST_F(Nlr, PoppingACallbackRunsItOnlyWhenAsked) {
    logged_node_t a = {{}, 5};
    nlr_push_jump_callback(&a.node, log_callback);
    nlr_pop_jump_callback(false);
    EXPECT_TRUE(callback_log.empty());
    nlr_push_jump_callback(&a.node, log_callback);
    nlr_pop_jump_callback(true);
    EXPECT_EQ(callback_log, (std::vector<int>{5}));
}

TEST_F(Nlr, JumpRestoresThePythonStackOfThePush) {
    // Static, so the stack pointers left in the thread state do not dangle after the test.
    alignas(8) static uint8_t arena[256];
    hv_pystack_init(arena, arena + sizeof(arena));
    void *kept = hv_pystack_alloc(16);
    nlr_buf_t nlr;
    if (nlr_push(&nlr) == 0) {
        hv_pystack_alloc(64);
        hv_pystack_alloc(32);
        raise_value(0);
    }
    // The 64 and 32 bytes taken after the push are dropped by the jump; only the first 16 remain.
    EXPECT_EQ(HV_STATE_THREAD(pystack_cur), (uint8_t *)kept + 16);
    hv_pystack_free(kept);
}

}  // namespace
