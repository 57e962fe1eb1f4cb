// Auto-reload's rules: the switch and suspension reasons gate the trigger, the first trigger stops the
// program and later ones only move the stamp, and a restart waits for the quiet time.
#include <gtest/gtest.h>

#include "py/state.h"
#include "rtos/kernel.h"
#include "supervisor/reload.h"

namespace {
hv_obj_t reload_request() { return HV_OBJ_FROM_PTR(&HV_STATE_VM(hv_reload_exception)); }

class AutoReload : public ::testing::Test {
protected:
    void SetUp() override {
        autoreload_enable();
        autoreload_resume(0xFF);
        HV_STATE_THREAD(hv_pending_exception) = HV_OBJ_NULL;
        supervisor_set_run_reason(RUN_REASON_STARTUP);
    }
};

TEST_F(AutoReload, DisabledOrSuspendedTriggersAreIgnored) {
    autoreload_disable();
    autoreload_trigger();
    EXPECT_FALSE(autoreload_pending());
    autoreload_enable();
    for (uint32_t reason :
        {AUTORELOAD_SUSPEND_REPL, AUTORELOAD_SUSPEND_BLE, AUTORELOAD_SUSPEND_USB, AUTORELOAD_SUSPEND_WEB}) {
        autoreload_suspend(reason);
        autoreload_trigger();
        EXPECT_FALSE(autoreload_pending()) << reason;
        autoreload_resume(reason);
    }
    EXPECT_EQ(HV_STATE_THREAD(hv_pending_exception), HV_OBJ_NULL);
    EXPECT_EQ(supervisor_get_run_reason(), RUN_REASON_STARTUP);
}

TEST_F(AutoReload, OnlyTheFirstTriggerStopsTheProgram) {
    autoreload_trigger();
    EXPECT_TRUE(autoreload_pending());
    EXPECT_EQ(HV_STATE_THREAD(hv_pending_exception), reload_request());
    EXPECT_EQ(supervisor_get_run_reason(), RUN_REASON_AUTO_RELOAD);
    HV_STATE_THREAD(hv_pending_exception) = HV_OBJ_NULL;  // the program has stopped
    autoreload_trigger();
    EXPECT_EQ(HV_STATE_THREAD(hv_pending_exception), HV_OBJ_NULL);
    autoreload_reset();
    EXPECT_FALSE(autoreload_pending());
}

TEST_F(AutoReload, TheRestartWaitsForTheQuietTimeAndForNoSuspension) {
    EXPECT_FALSE(autoreload_ready());  // nothing written
    autoreload_trigger();
    EXPECT_FALSE(autoreload_ready());  // just written
    k_msleep(800);
    EXPECT_TRUE(autoreload_ready());
    autoreload_suspend(AUTORELOAD_SUSPEND_REPL);
    EXPECT_FALSE(autoreload_ready());
    autoreload_resume(AUTORELOAD_SUSPEND_REPL);
    EXPECT_TRUE(autoreload_ready());
    autoreload_enable();  // enabling forgets the trigger
    EXPECT_FALSE(autoreload_pending());
}

// The wait sleeps for what autoreload_ms_until_ready answers; sleeping that long brings the reload to
// ready (within the millisecond clock's rounding), and a suspension is not slept through.
TEST_F(AutoReload, TheTimeUntilReadyEndsWhereTheReloadIsReady) {
    EXPECT_EQ(autoreload_ms_until_ready(1000), 0u);  // nothing pending
    autoreload_trigger();
    uint32_t left = autoreload_ms_until_ready(1000);
    EXPECT_GE(left, 700u);
    EXPECT_LE(left, 751u);
    EXPECT_EQ(autoreload_ms_until_ready(20), 20u);  // capped
    autoreload_suspend(AUTORELOAD_SUSPEND_USB);
    EXPECT_EQ(autoreload_ms_until_ready(20), 20u);
    autoreload_resume(AUTORELOAD_SUSPEND_USB);
    k_msleep(left);
    EXPECT_LE(autoreload_ms_until_ready(1000), 1u);
    k_msleep(2);
    EXPECT_TRUE(autoreload_ready());
    EXPECT_EQ(autoreload_ms_until_ready(1000), 0u);
}
}  // namespace
