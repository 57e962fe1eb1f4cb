// The I2S output's port layer over the simulated controller: stopping at any moment of playback leaves no
// block of the slab with the driver (the slab's storage goes back to the heap right after), and each play
// starts from an empty queue. A tiny looping sample keeps the playback thread filling and queueing blocks
// all the time, so stops land in the middle of a fill.
#include <gtest/gtest.h>
#include <time.h>

#include "py/objarray.h"
#include "py/runtime.h"
#include "rtos/board.h"
#include "shared-bindings/audiobusio/I2SOut.h"
#include "shared-bindings/audiocore/RawSample.h"
#include "sim/devices/i2s_codec.h"
#include "tests/unit/support/interpreter_fixture.h"

namespace {

class I2SOutPort : public InterpreterTest {};

audiobusio_i2sout_obj_t output;

TEST_F(I2SOutPort, StoppingMidFillLeavesNoBlockWithTheDriver) {
    output.base.type = &audiobusio_i2sout_type;
    common_hal_audiobusio_i2sout_construct_from_device(&output, &board_i2s0);
    hv_obj_t data = hv_obj_new_bytearray(4, "\x01\x02\x03\x04");  // one 16-bit stereo frame
    hv_obj_t args[5] = {data, HV_OBJ_NEW_QSTR(HV_QSTR_channel_count), HV_OBJ_NEW_SMALL_INT(2),
        HV_OBJ_NEW_QSTR(HV_QSTR_sample_rate), HV_OBJ_NEW_SMALL_INT(48000)};
    hv_obj_t sample = hv_call_function_n_kw(HV_OBJ_FROM_PTR(&audioio_rawsample_type), 1, 2, args);
    for (int i = 0; i < 1000; i++) {
        common_hal_audiobusio_i2sout_play(&output, sample, true);
        EXPECT_TRUE(common_hal_audiobusio_i2sout_get_playing(&output));
        struct timespec pause = {0, (long)(i % 7) * 20000};
        nanosleep(&pause, nullptr);
        common_hal_audiobusio_i2sout_stop(&output);
        i2s_codec_stats stats;
        i2s_codec_get_stats(&stats);
        ASSERT_EQ(stats.queued, 0u) << "after stop " << i;
        ASSERT_FALSE(stats.running);
    }
    common_hal_audiobusio_i2sout_deinit(&output);
    EXPECT_TRUE(common_hal_audiobusio_i2sout_deinited(&output));
}

}  // namespace
