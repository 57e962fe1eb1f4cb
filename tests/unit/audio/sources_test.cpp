// The sample protocol as consumers use it: RawSample's single and double buffers and the channel offsets of
// single-channel output; the mixer serving two consumers from one buffer, and a voice that ends halfway
// through a buffer. Expected bytes are the inputs themselves, placed as the protocol describes.
#include <gtest/gtest.h>
#include <string.h>

#include "py/objarray.h"
#include "py/runtime.h"
#include "shared-bindings/audiocore/RawSample.h"
#include "shared-bindings/audiocore/__init__.h"
#include "shared-bindings/audiomixer/Mixer.h"
#include "tests/unit/support/interpreter_fixture.h"

namespace {

class Sources : public InterpreterTest {
protected:
    // One positional and two keywords, each a name followed by its value, make the five entries of
    // args.
    hv_obj_t raw(hv_obj_t buffer, int channels, bool single_buffer) {
        hv_obj_t args[5] = {buffer, HV_OBJ_NEW_QSTR(HV_QSTR_channel_count), HV_OBJ_NEW_SMALL_INT(channels),
            HV_OBJ_NEW_QSTR(HV_QSTR_single_buffer), hv_obj_new_bool(single_buffer)};
        return hv_call_function_n_kw(HV_OBJ_FROM_PTR(&audioio_rawsample_type), 1, 2, args);
    }
    // The array is built through the interpreter's own array module, one append per value, so the
    // sample gets the same kind of buffer a program would pass. An empty list gives an array of no
    // items.
    hv_obj_t array_h(std::initializer_list<int16_t> values) {
        hv_obj_t arr = hv_call_function_1(
            hv_load_attr(hv_import_name(HV_QSTR_array, hv_const_none, HV_OBJ_NEW_SMALL_INT(0)), HV_QSTR_array),
            HV_OBJ_NEW_QSTR(qstr_from_str("h")));
        for (int16_t v : values) hv_call_function_1(hv_load_attr(arr, HV_QSTR_append), HV_OBJ_NEW_SMALL_INT(v));
        return arr;
    }
    struct Got {
        audioio_get_buffer_result_t result;
        // This points into the source's own buffer and nothing is copied, so the tests can compare
        // addresses as well as contents.
        const int16_t *data;
        // The length is in bytes, not samples: four 16-bit values give 8.
        uint32_t length;
    };
    Got get(hv_obj_t s, bool single_channel, uint8_t channel) {
        uint8_t *buffer = nullptr;
        uint32_t length = 0;
        audioio_get_buffer_result_t r = audiosample_get_buffer(s, single_channel, channel, &buffer, &length);
        return {r, (const int16_t *)buffer, length};
    }
};

TEST_F(Sources, ASingleBufferRawSampleIsHandedOutWholeAndChannelOneStartsOneSampleOn) {
    hv_obj_t s = raw(array_h({10, -10, 20, -20}), 2, true);
    Got whole = get(s, false, 0);
    EXPECT_EQ(whole.result, GET_BUFFER_DONE);
    EXPECT_EQ(whole.length, 8u);
    EXPECT_EQ(whole.data[0], 10);
    Got right = get(s, true, 1);
    EXPECT_EQ(right.data[0], -10);
    // The data stays interleaved for a single channel, so the next sample of the same channel is
    // two places further on.
    EXPECT_EQ(right.data[2], -20);
}

// Eight values are 16 bytes, so each half holds two stereo frames in 8 bytes. Every half is
// reported as done, and the third request starts over at 1 without a reset.
TEST_F(Sources, ADoubleBufferRawSampleHandsOutItsHalvesInTurn) {
    hv_obj_t s = raw(array_h({1, 2, 3, 4, 5, 6, 7, 8}), 2, false);
    const int16_t firsts[] = {1, 5, 1, 5};
    for (int16_t first : firsts) {
        Got g = get(s, false, 0);
        EXPECT_EQ(g.result, GET_BUFFER_DONE);
        EXPECT_EQ(g.length, 8u);
        EXPECT_EQ(g.data[0], first);
    }
}

TEST_F(Sources, TheMixerServesBothChannelsOfSingleChannelOutputFromOneBuffer) {
    hv_obj_t args[2] = {HV_OBJ_NEW_QSTR(HV_QSTR_buffer_size), HV_OBJ_NEW_SMALL_INT(32)};
    hv_obj_t mixer = hv_call_function_n_kw(HV_OBJ_FROM_PTR(&audiomixer_mixer_type), 0, 1, args);
    audiomixer_mixer_obj_t *m = (audiomixer_mixer_obj_t *)HV_OBJ_TO_PTR(mixer);
    // Three frames at full level and panning 0: left x 32767/32767, right x 32768/32767 (clamped).
    hv_obj_t s = raw(array_h({1000, -1000, 32767, -32768, 7, 9}), 2, true);
    hv_call_function_n_kw(hv_load_attr(mixer, HV_QSTR_play), 1, 0, &s);
    // Channel 0 asks first and makes the mixer produce a buffer. Channel 1 then gets the same
    // buffer one 16-bit sample on, which is the 2 bytes compared below.
    Got left = get(mixer, true, 0);
    EXPECT_EQ(left.result, GET_BUFFER_MORE_DATA);
    EXPECT_EQ(left.length, 16u);  // 32 / 8 words of 4 bytes
    EXPECT_EQ(m->read_count, 1u);
    Got right = get(mixer, true, 1);
    EXPECT_EQ(m->read_count, 1u);  // the second channel produced nothing new
    EXPECT_EQ((const uint8_t *)right.data, (const uint8_t *)left.data + 2);
    // The 16 bytes hold four stereo frames and the sample has three, so the last frame is silence.
    // The mixer still answers that more data follows, although its voice has stopped.
    const int16_t expected[8] = {1000, -1000, 32767, -32768, 7, 9, 0, 0};  // the voice ended: zeros after it
    EXPECT_EQ(memcmp(left.data, expected, sizeof expected), 0);
    EXPECT_FALSE(common_hal_audiomixer_mixer_get_playing(m));
    // A second request from channel 0 starts a new round, so the count goes up and the buffers
    // swap.
    Got next = get(mixer, true, 0);
    EXPECT_EQ(m->read_count, 2u);
    EXPECT_NE(next.data, left.data);  // the other buffer
}

// An empty sample ends at once, and looping it would restart it without ever gaining a byte. The
// mixer has to give up the voice, yet still hand out a buffer and promise more data.
TEST_F(Sources, ALoopingVoiceOfAnEmptySampleIsDroppedInsteadOfAskedForEver) {
    hv_obj_t mixer = hv_call_function_n_kw(HV_OBJ_FROM_PTR(&audiomixer_mixer_type), 0, 0, nullptr);
    hv_obj_t s = raw(array_h({}), 2, true);
    hv_obj_t args[3] = {s, HV_OBJ_NEW_QSTR(HV_QSTR_loop), hv_const_true};
    hv_call_function_n_kw(hv_load_attr(mixer, HV_QSTR_play), 1, 1, args);
    Got g = get(mixer, false, 0);
    EXPECT_EQ(g.result, GET_BUFFER_MORE_DATA);
    EXPECT_FALSE(common_hal_audiomixer_mixer_get_playing((audiomixer_mixer_obj_t *)HV_OBJ_TO_PTR(mixer)));
}

}  // namespace
