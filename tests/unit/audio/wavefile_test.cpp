// WaveFile streaming from a file on the internal drive: one load serves both consumers of single-channel
// output, the last load is padded to whole words, a caller's buffer is split in halves, and read failures
// reach the consumer as errors. The files are made here as the WAV format defines them.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <string.h>

#include <string>

#include "extmod/vfs.h"
#include "py/objarray.h"
#include "py/objstr.h"
#include "py/runtime.h"
#include "py/stackctrl.h"
#include "shared-bindings/audiocore/WaveFile.h"
#include "shared-bindings/audiocore/__init__.h"
#include "supervisor/filesystem.h"
#include "tests/unit/flash/flash_fixture.h"
#include "tests/unit/heap/heap_fixture.h"

namespace {

// Calls the method `name` of `obj` without arguments, as the virtual machine does.
inline hv_obj_t call_method(hv_obj_t obj, qstr name) {
    // The load fills both slots, the method and its object, and the call reads them from there, so
    // two are needed even without arguments.
    hv_obj_t dest[2];
    hv_load_method(obj, name, dest);
    return hv_call_method_n_kw(0, 0, dest);
}

class WaveFileStream : public ::testing::Test {
protected:
    // The order matters: the heap and the Python stack must exist before the interpreter starts,
    // and the flash must be powered before the filesystem on it is set up.
    void SetUp() override {
        heap_test_use_this_thread_stack();
        heap = aligned_alloc(16, 256 * 1024);
        gc_init(heap, (uint8_t *)heap + 256 * 1024);
        pystack = aligned_alloc(16, 8192);
        hv_pystack_init(pystack, (uint8_t *)pystack + 8192);
        hv_init();
        flash_power_up(true);
        ASSERT_TRUE(filesystem_init(true, false));
        // The drive becomes both the mount table and the current directory, so paths such as
        // "/s.wav" resolve to it.
        HV_STATE_VM(vfs_mount_table) = filesystem_ondrel_mount();
        HV_STATE_VM(vfs_cur) = filesystem_ondrel_mount();
    }
    // The collector is shut down before the memory it manages is freed.
    void TearDown() override {
        gc_deinit();
        free(heap);
        free(pystack);
    }
    static hv_obj_t s(const char *text) { return hv_obj_new_str(text, strlen(text)); }
    hv_obj_t open_file(const char *path, const char *mode) {
        hv_obj_t args[2] = {s(path), s(mode)};
        return hv_vfs_open(2, args, nullptr);
    }
    // The lowest byte comes first, as WAV requires: le(8000, 4) gives the bytes 40 1F 00 00 in
    // hexadecimal.
    static std::string le(uint32_t v, int n) {
        std::string out;
        for (int i = 0; i < n; i++) out += (char)(v >> (8 * i));
        return out;
    }
    // A PCM file whose data chunk says `declared` bytes (default: those given).
    void write_wav(const char *path, int channels, int bits, const std::string &data, uint32_t declared = ~0u) {
        int block = channels * bits / 8;
        // The fields add up to 2 + 2 + 4 + 4 + 2 + 2 = 16 bytes, the chunk size written before
        // them. The leading 1 marks plain PCM, and the rate is fixed at 8000 frames a second.
        std::string fmt = le(1, 2) + le(channels, 2) + le(8000, 4) + le(8000 * block, 4) + le(block, 2) + le(bits, 2);
        std::string body =
            "WAVEfmt " + le(16, 4) + fmt + "data" + le(declared == ~0u ? data.size() : declared, 4) + data;
        // The outer size is taken from the real contents, so a false `declared` affects only the
        // data chunk.
        std::string file = "RIFF" + le(body.size(), 4) + body;
        hv_obj_t f = open_file(path, "wb");
        hv_call_function_1(hv_load_attr(f, HV_QSTR_write), hv_obj_new_bytes((const uint8_t *)file.data(), file.size()));
        call_method(f, HV_QSTR_close);
    }
    // Without a buffer the call passes one argument, so the null placeholder in args is not handed
    // over.
    hv_obj_t wavefile(hv_obj_t file, hv_obj_t buffer = HV_OBJ_NULL) {
        hv_obj_t args[2] = {file, buffer};
        return hv_call_function_n_kw(HV_OBJ_FROM_PTR(&audioio_wavefile_type), buffer == HV_OBJ_NULL ? 1 : 2, 0, args);
    }
    struct Got {
        audioio_get_buffer_result_t result;
        // The bytes are copied, since a later load may reuse the buffer; `at` keeps the original
        // address for comparing the two channels.
        std::string bytes;
        const uint8_t *at;
    };
    Got get(hv_obj_t w, bool single_channel, uint8_t channel) {
        uint8_t *buffer = nullptr;
        uint32_t length = 0;
        audioio_get_buffer_result_t r = audiosample_get_buffer(w, single_channel, channel, &buffer, &length);
        // A failed request may leave the pointer null, and a std::string must not be built from
        // that, so it becomes an empty string.
        return {r, buffer != nullptr ? std::string((const char *)buffer, length) : std::string(), buffer};
    }
    // The bytes run 1, 8, 15 and so on, keeping the low eight bits (index 37 gives 260, stored as
    // 4), so data that is shifted by a sample does not match.
    static std::string pattern(size_t n) {
        std::string out;
        for (size_t i = 0; i < n; i++) out += (char)(i * 7 + 1);
        return out;
    }
    void *heap = nullptr;
    void *pystack = nullptr;
};

TEST_F(WaveFileStream, BothChannelsOfSingleChannelOutputGetOneLoadTheSecondOneSampleOn) {
    std::string data = pattern(600);  // loads of 256, 256 and 88 bytes
    write_wav("/s.wav", 2, 16, data);
    hv_obj_t w = wavefile(s("/s.wav"));
    audioio_wavefile_obj_t *self = (audioio_wavefile_obj_t *)HV_OBJ_TO_PTR(w);
    size_t offset = 0;
    const size_t loads[] = {256, 256, 88};
    for (size_t i = 0; i < 3; i++) {
        Got left = get(w, true, 0);
        EXPECT_EQ(self->read_count, i + 1);
        // Channel 0 has to ask first, since its request does the loading; channel 1 is then served
        // from what is already there, with the same result code.
        Got right = get(w, true, 1);
        EXPECT_EQ(self->read_count, i + 1) << "the second channel loaded again";
        EXPECT_EQ(left.bytes, data.substr(offset, loads[i]));
        EXPECT_EQ(right.at, left.at + 2);
        audioio_get_buffer_result_t more = i < 2 ? GET_BUFFER_MORE_DATA : GET_BUFFER_DONE;
        EXPECT_EQ(left.result, more);
        EXPECT_EQ(right.result, more);
        offset += loads[i];
    }
    // Past the end, requests keep answering done with no bytes until the sample is reset.
    EXPECT_EQ(get(w, true, 0).result, GET_BUFFER_DONE);
    EXPECT_EQ(get(w, true, 0).bytes, "");
    audiosample_reset_buffer(w, true, 1);  // channel 1's reset does not rewind
    EXPECT_EQ(get(w, true, 0).result, GET_BUFFER_DONE);
    audiosample_reset_buffer(w, true, 0);
    EXPECT_EQ(get(w, true, 0).bytes, data.substr(0, 256));
}

TEST_F(WaveFileStream, TheLastLoadIsPaddedToWholeWordsWithSilence) {
    struct Case {
        int bits;
        size_t bytes;
        std::string tail;  // what follows the data in the last buffer
    };
    // Each size is 256 plus a remainder, so the first load is full and the second is the short
    // one. Padding rounds it up to a multiple of 4. Silence is 0x80 for 8-bit samples, which are
    // unsigned, and zero for 16-bit ones. The zero tail needs the counted constructor, because a
    // literal would end at its first zero byte.
    const Case cases[] = {
        {16, 256 + 10, std::string(2, '\0')},  // 10 bytes become 12, ending in one zero sample
        {8, 256 + 6, "\x80\x80"},              // 6 bytes become 8
        {8, 256 + 5, "\x80\x80\x80"},          // 5 bytes become 8, whole words for the mixer
        {8, 256 + 4, ""},
    };
    for (const Case &c : cases) {
        std::string data = pattern(c.bytes);
        write_wav("/p.wav", 1, c.bits, data);
        hv_obj_t w = wavefile(s("/p.wav"));
        EXPECT_EQ(get(w, false, 0).result, GET_BUFFER_MORE_DATA);
        Got last = get(w, false, 0);
        EXPECT_EQ(last.result, GET_BUFFER_DONE);
        EXPECT_EQ(last.bytes, data.substr(256) + c.tail) << c.bits << " bits, " << c.bytes;
    }
}

TEST_F(WaveFileStream, ACallersBufferIsSplitIntoHalvesOfWholeWords) {
    std::string data = pattern(20);
    write_wav("/b.wav", 1, 8, data);
    hv_obj_t buffer = hv_obj_new_bytearray_of_zeros(10);  // halves of 5 bytes: loads of 4
    hv_obj_t w = wavefile(s("/b.wav"), buffer);
    std::string got;
    for (;;) {
        Got g = get(w, false, 0);
        // The bytes are added before the result is tested, because the last load carries data
        // together with the done code. Twenty bytes in loads of 4 take five rounds.
        got += g.bytes;
        EXPECT_LE(g.bytes.size(), 4u);
        if (g.result != GET_BUFFER_MORE_DATA) break;
    }
    EXPECT_EQ(got, data);
}

TEST_F(WaveFileStream, AFileThatCannotBeReadGivesTheConsumerAnError) {
    write_wav("/short.wav", 1, 16, pattern(100), 4000);  // the data chunk says more than the file holds
    hv_obj_t w = wavefile(s("/short.wav"));
    // Only 100 bytes exist where a full load was promised, so the very first request fails instead
    // of returning a shorter buffer.
    EXPECT_EQ(get(w, false, 0).result, GET_BUFFER_ERROR);

    write_wav("/c.wav", 1, 16, pattern(1000));
    // The open file is passed instead of a path, so the test can close it while the sample still
    // uses it. With 1000 bytes, much is left to read after the first load, and the next request
    // has to go back to the file.
    hv_obj_t f = open_file("/c.wav", "rb");
    hv_obj_t w2 = wavefile(f);
    EXPECT_EQ(get(w2, false, 0).result, GET_BUFFER_MORE_DATA);
    call_method(f, HV_QSTR_close);
    EXPECT_EQ(get(w2, false, 0).result, GET_BUFFER_ERROR);
    // After deinit a request still gets an error code as its answer, so a consumer that asks late
    // is told to stop.
    call_method(w2, HV_QSTR_deinit);
    EXPECT_EQ(get(w2, false, 0).result, GET_BUFFER_ERROR);
}

}  // namespace
