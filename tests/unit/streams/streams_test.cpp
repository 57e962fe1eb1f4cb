// The generic stream operations over a scripted stream whose reads and writes answer, step by step, a chunk
// of bytes, EAGAIN, an error number or the end: what programs cannot provoke with in-memory files.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include "py/gc.h"
#include "py/objexcept.h"
#include "py/objstr.h"
#include "py/runtime.h"
#include "py/stackctrl.h"
#include "py/stream.h"
#include "tests/unit/heap/heap_fixture.h"
#include "tests/unit/support/interpreter_fixture.h"

namespace {

// One answer of the scripted stream: `data` (at most `limit` bytes of it per call when limit > 0), or
// error `err` (0: the data, -1: end of stream).
struct step_t {
    // Reads remove bytes from the front of this as they hand them out. Write steps leave it empty,
    // as a write is governed by err and limit alone.
    std::string data;
    int err = 0;
    size_t limit = 0;
};

struct script_t {
    std::vector<step_t> steps;
    // Index of the current step. Once it passes the last one, further calls report the end of the
    // stream.
    size_t next = 0;
    // Gains one element per read or write call, including calls made after the steps have run out.
    std::vector<size_t> asked;  // sizes requested
    // Collects the accepted bytes of successive writes. stream() does not clear it, so a test that
    // checks it twice must.
    std::string written;
};

// base comes first so that the runtime can treat a pointer to this as an ordinary object. The
// script is borrowed from the fixture.
struct mock_obj_t {
    hv_obj_base_t base;
    script_t *script;
};

// Serves both directions: buf is null for a write, src for a read. A call uses at most one step,
// but a read step stays current until its data is gone. With {"abcdef", 0, 2} and a size of 6,
// three calls return 2 bytes each, the third moves next on, and a fourth returns 0.
hv_uint_t answer(script_t *s, void *buf, const void *src, hv_uint_t size, int *errcode) {
    s->asked.push_back(size);
    if (s->next >= s->steps.size()) {
        return 0;
    }
    step_t &st = s->steps[s->next];
    if (st.err > 0) {
        // An error is given once; the call after it meets the next step.
        s->next++;
        *errcode = st.err;
        return HV_STREAM_ERROR;
    }
    if (st.err < 0) {
        s->next++;
        return 0;
    }
    size_t n = size;
    if (st.limit > 0 && n > st.limit) {
        n = st.limit;
    }
    if (buf != nullptr) {
        n = n < st.data.size() ? n : st.data.size();
        memcpy(buf, st.data.data(), n);
        // Dropping the delivered bytes lets the next call go on where this one stopped.
        st.data.erase(0, n);
        if (st.data.empty()) {
            s->next++;
        }
    } else {
        s->written.append((const char *)src, n);
        // A write step lasts for one call even when limit cut it short, so a long write needs one
        // step per partial transfer.
        s->next++;
    }
    return n;
}

hv_uint_t mock_read(hv_obj_t o, void *buf, hv_uint_t size, int *errcode) {
    return answer(((mock_obj_t *)o)->script, buf, nullptr, size, errcode);
}
hv_uint_t mock_write(hv_obj_t o, const void *buf, hv_uint_t size, int *errcode) {
    return answer(((mock_obj_t *)o)->script, nullptr, buf, size, errcode);
}
// Only seeking works, and it adds 1000 to the offset whatever the whence, so a result shows that
// the request came through here. Other requests fail with error 5.
hv_uint_t mock_ioctl(hv_obj_t o, hv_uint_t request, uintptr_t arg, int *errcode) {
    (void)o;
    if (request == HV_STREAM_SEEK) {
        ((hv_stream_seek_t *)arg)->offset += 1000;
        return 0;
    }
    *errcode = 5;
    return HV_STREAM_ERROR;
}

// binary_p and text_p differ only in the fifth value, which makes a sized read count characters
// and return a str.
const hv_stream_p_t binary_p = {0, mock_read, mock_write, mock_ioctl, false, false};
const hv_stream_p_t text_p = {0, mock_read, mock_write, mock_ioctl, true, false};
// The null write and control functions let the tests reach the refusal of unsupported operations.
const hv_stream_p_t read_only_p = {0, mock_read, nullptr, nullptr, false, false};
HV_DEFINE_CONST_OBJ_TYPE(binary_type, HV_QSTR_object, 0, protocol, &binary_p);
HV_DEFINE_CONST_OBJ_TYPE(text_type, HV_QSTR_object, 0, protocol, &text_p);
HV_DEFINE_CONST_OBJ_TYPE(read_only_type, HV_QSTR_object, 0, protocol, &read_only_p);

class Streams : public InterpreterTest {
protected:
    // There is one object and one script per fixture, so each call rewires the same object and a
    // handle from an earlier call follows the new script.
    hv_obj_t stream(const hv_obj_type_t *type, std::vector<step_t> steps) {
        script.steps = std::move(steps);
        script.next = 0;
        script.asked.clear();
        obj.base.type = type;
        obj.script = &script;
        return HV_OBJ_FROM_PTR(&obj);
    }
    static hv_obj_t call(const void *fun, std::initializer_list<hv_obj_t> args) {
        return hv_call_function_n_kw(HV_OBJ_FROM_PTR(fun), args.size(), 0, args.begin());
    }
    static std::string text_of(hv_obj_t o) {
        size_t len;
        const char *d = hv_obj_str_get_data(o, &len);
        return std::string(d, len);
    }
    // The error number of the OSError `f` raises, or -1.
    template <typename F>
    static int oserror_of(F f) {
        nlr_buf_t nlr;
        // nlr_push returns 0 when first called and non-zero when a raise jumps back here. If f
        // returns normally, nlr_pop must unlink the buffer before this frame ends.
        if (nlr_push(&nlr) == 0) {
            f();
            nlr_pop();
            return -1;
        }
        hv_obj_exception_t *e = (hv_obj_exception_t *)nlr.ret_val;
        if (e->base.type != &hv_type_OSError) {
            // -2 marks an exception of another type, so it cannot pass for an error number or for
            // no exception.
            return -2;
        }
        hv_obj_t args = HV_OBJ_FROM_PTR(e->args);
        size_t n;
        hv_obj_t *items;
        hv_obj_get_array(args, &n, &items);
        // 0 means an OSError whose first argument is not a small integer, such as one that carries
        // only a message.
        return n > 0 && hv_obj_is_small_int(items[0]) ? (int)hv_obj_small_int_value(items[0]) : 0;
    }

    script_t script;
    mock_obj_t obj;
};

TEST_F(Streams, TransfersRepeatUntilDoneOrStopped) {
    struct {
        std::vector<step_t> steps;
        unsigned flags;
        hv_uint_t want_count;
        int want_err;
    } cases[] = {
        {{{"abcdef", 0, 2}}, HV_STREAM_RW_READ, 6, 0},                      // partial reads are repeated
        {{{"abcdef", 0, 2}}, HV_STREAM_RW_READ | HV_STREAM_RW_ONCE, 2, 0},  // once: the first transfer only
        {{{"ab"}, {"", -1}}, HV_STREAM_RW_READ, 2, 0},                      // the end stops early
        {{{"ab"}, {"", HV_EAGAIN}}, HV_STREAM_RW_READ, 2, 0},               // EAGAIN after data is cleared
        {{{"", HV_EAGAIN}}, HV_STREAM_RW_READ, 0, HV_EAGAIN},               // EAGAIN first is reported
        {{{"ab"}, {"", 5}}, HV_STREAM_RW_READ, 2, 5},                       // other errors stay
    };
    for (auto &c : cases) {
        hv_obj_t s = stream(&binary_type, c.steps);
        char buf[6];
        // Starting from a value that no case expects shows that the call sets err even on success.
        int err = -7;
        EXPECT_EQ(hv_stream_rw(s, buf, 6, &err, c.flags), c.want_count);
        EXPECT_EQ(err, c.want_err);
    }
}

TEST_F(Streams, ReadAllGrowsInStepsAndMapsEagain) {
    // 700 bytes need more than two lots of 256, and 256 is not a multiple of 100, so the buffer
    // must grow and the partial reads do not line up with its size.
    std::string big(700, 'x');
    hv_obj_t s = stream(&binary_type, {{big, 0, 100}});
    EXPECT_EQ(text_of(call(&hv_stream_read_obj, {s})), big);
    EXPECT_EQ(script.asked[0], 256u);  // the first step asks for the whole first 256 bytes
    // With nothing read yet, EAGAIN gives None, which a caller can tell from the empty result at
    // the end of the stream.
    s = stream(&binary_type, {{"", HV_EAGAIN}});
    EXPECT_EQ(call(&hv_stream_read_obj, {s}), hv_const_none);
    // Once data has arrived, EAGAIN ends the read with what there is; the third step must stay
    // unread.
    s = stream(&binary_type, {{"part"}, {"", HV_EAGAIN}, {"never"}});
    EXPECT_EQ(text_of(call(&hv_stream_read_obj, {s})), "part");
    s = stream(&binary_type, {{"part"}, {"", 5}});
    EXPECT_EQ(oserror_of([&] { call(&hv_stream_read_obj, {s}); }), 5);
}

TEST_F(Streams, ReadCountsBytesOrCharacters) {
    // Binary: exactly n bytes over partial reads.
    hv_obj_t s = stream(&binary_type, {{"abcdef", 0, 1}});
    EXPECT_EQ(text_of(call(&hv_stream_read_obj, {s, hv_obj_new_small_int(4)})), "abcd");
    // Text: n characters, reading on while a character is incomplete.
    const char *text =
        "\xc3\xa9\xe2\x82\xac"
        "x\xf0\x9f\x98\x80"
        "yz";  // é € x 😀 y z
    // Limits of 1 and 2 bytes cut characters apart. The first two characters take 2 + 3 bytes and
    // the next two 1 + 4, and no read may swallow bytes that belong to the following one.
    for (size_t limit : {0u, 1u, 2u, 3u}) {
        s = stream(&text_type, {{text, 0, limit}});
        hv_obj_t r = call(&hv_stream_read_obj, {s, hv_obj_new_small_int(2)});
        EXPECT_TRUE(hv_obj_is_str(r));
        EXPECT_EQ(text_of(r), "\xc3\xa9\xe2\x82\xac") << "limit " << limit;
        EXPECT_EQ(text_of(call(&hv_stream_read_obj, {s, hv_obj_new_small_int(2)})), "x\xf0\x9f\x98\x80");
        EXPECT_EQ(text_of(call(&hv_stream_read_obj, {s, hv_obj_new_small_int(5)})), "yz");
    }
    s = stream(&text_type, {{"", HV_EAGAIN}});
    EXPECT_EQ(call(&hv_stream_read_obj, {s, hv_obj_new_small_int(3)}), hv_const_none);
    s = stream(&binary_type, {{"", HV_EAGAIN}});
    EXPECT_EQ(call(&hv_stream_read_obj, {s, hv_obj_new_small_int(3)}), hv_const_none);
}

TEST_F(Streams, ReadlineStopsAtNewlineLimitEndOrEagain) {
    hv_obj_t s = stream(&binary_type, {{"ab\ncd"}});
    EXPECT_EQ(text_of(call(&hv_stream_unbuffered_readline_obj, {s})), "ab\n");
    // The last line has no newline and is returned as it is; only the call after it returns an
    // empty result.
    EXPECT_EQ(text_of(call(&hv_stream_unbuffered_readline_obj, {s})), "cd");
    EXPECT_EQ(text_of(call(&hv_stream_unbuffered_readline_obj, {s})), "");
    s = stream(&binary_type, {{"abcdef"}});
    EXPECT_EQ(text_of(call(&hv_stream_unbuffered_readline_obj, {s, hv_obj_new_small_int(4)})), "abcd");
    s = stream(&binary_type, {{"", HV_EAGAIN}});
    EXPECT_EQ(call(&hv_stream_unbuffered_readline_obj, {s}), hv_const_none);
    // EAGAIN in mid-line returns the part already read, without waiting for the newline in the
    // third step.
    s = stream(&binary_type, {{"ab"}, {"", HV_EAGAIN}, {"cd\n"}});
    EXPECT_EQ(text_of(call(&hv_stream_unbuffered_readline_obj, {s})), "ab");
    s = stream(&binary_type, {{"ab"}, {"", 9}});
    EXPECT_EQ(oserror_of([&] { call(&hv_stream_unbuffered_readline_obj, {s}); }), 9);
    // The EAGAIN after the second line ends the list without adding a None to it.
    s = stream(&binary_type, {{"l1\nl2\n"}, {"", HV_EAGAIN}});
    hv_obj_t lines = call(&hv_stream_unbuffered_readlines_obj, {s});
    size_t n;
    hv_obj_t *items;
    hv_obj_get_array(lines, &n, &items);
    ASSERT_EQ(n, 2u);
    EXPECT_EQ(text_of(items[1]), "l2\n");
}

TEST_F(Streams, WriteRepeatsAndMapsErrors) {
    hv_obj_t data = hv_obj_new_bytes((const uint8_t *)"0123456789", 10);
    // The four steps take 3 + 3 + 3 + 1 bytes, so the total of 10 needs all of them.
    hv_obj_t s = stream(&binary_type, {{"", 0, 3}, {"", 0, 3}, {"", 0, 3}, {"", 0, 3}});
    EXPECT_EQ(call(&hv_stream_write_obj, {s, data}), hv_obj_new_small_int(10));
    EXPECT_EQ(script.written, "0123456789");
    script.written.clear();
    s = stream(&binary_type, {{"", 0, 0}});
    // 8 is the offset and 5 the length, which is cut to the 2 bytes left of 10.
    EXPECT_EQ(call(&hv_stream_write_obj, {s, data, hv_obj_new_small_int(8), hv_obj_new_small_int(5)}),
        hv_obj_new_small_int(2));
    EXPECT_EQ(script.written, "89");
    s = stream(&binary_type, {{"", HV_EAGAIN}});
    EXPECT_EQ(call(&hv_stream_write_obj, {s, data}), hv_const_none);
    s = stream(&binary_type, {{"", 28}});
    EXPECT_EQ(oserror_of([&] { call(&hv_stream_write_obj, {s, data}); }), 28);
}

TEST_F(Streams, MissingFunctionsAndControlErrors) {
    hv_obj_t s = stream(&read_only_type, {});
    hv_obj_t data = hv_obj_new_bytes((const uint8_t *)"x", 1);
    EXPECT_EQ(oserror_of([&] { call(&hv_stream_write_obj, {s, data}); }), 0);  // "stream operation not supported"
    EXPECT_EQ(oserror_of([&] { call(&hv_stream_flush_obj, {s}); }), 0);
    EXPECT_EQ(oserror_of([&] { hv_get_stream_raise(hv_obj_new_small_int(1), HV_STREAM_OP_READ); }), 0);
    s = stream(&binary_type, {});
    EXPECT_EQ(oserror_of([&] { call(&hv_stream_flush_obj, {s}); }), 5);
    EXPECT_EQ(oserror_of([&] { call(&hv_stream_close_obj, {s}); }), 5);
    // A negative offset from the start is refused before the control function is asked; mock_ioctl
    // would have answered 999.
    EXPECT_EQ(oserror_of([&] { call(&hv_stream_seek_obj, {s, hv_obj_new_small_int(-1)}); }), HV_EINVAL);
    EXPECT_EQ(
        call(&hv_stream_seek_obj, {s, hv_obj_new_small_int(-1), hv_obj_new_small_int(1)}), hv_obj_new_small_int(999));
    // tell is a seek by 0, giving 0 + 1000. The mock keeps no position, so the seeks above do not
    // matter.
    EXPECT_EQ(call(&hv_stream_tell_obj, {s}), hv_obj_new_small_int(1000));
}

}  // namespace
