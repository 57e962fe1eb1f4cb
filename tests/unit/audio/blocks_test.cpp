// The block inputs: LFO ticks, Math operations, the per-tick cache, cycles and long chains of blocks. The
// expected values are worked out by hand from the LFO and Math definitions (the default LFO waveform is the
// triangle 0, 32767, 0, -32767).
#include <gtest/gtest.h>
#include <limits.h>
#include <math.h>
#include <pthread.h>

#include "py/argcheck.h"
#include "py/nlr.h"
#include "py/objstr.h"
#include "py/runtime.h"
#include "shared-bindings/synthio/LFO.h"
#include "shared-bindings/synthio/Math.h"
#include "tests/unit/support/interpreter_fixture.h"

namespace {

// Calls the method `name` of `obj` without arguments, as the virtual machine does.
inline hv_obj_t call_method(hv_obj_t obj, qstr name) {
    hv_obj_t dest[2];
    hv_load_method(obj, name, dest);
    return hv_call_method_n_kw(0, 0, dest);
}

class Blocks : public InterpreterTest {
protected:
    hv_obj_t call(const hv_obj_type_t *type, std::initializer_list<hv_obj_t> args) {
        return hv_call_function_n_kw(HV_OBJ_FROM_PTR(type), args.size(), 0, args.begin());
    }
    hv_obj_t lfo(std::initializer_list<std::pair<qstr, hv_obj_t>> kw) {
        hv_obj_t args[16] = {};
        size_t n = 0;
        for (auto &[k, v] : kw) {
            args[n++] = HV_OBJ_NEW_QSTR(k);
            args[n++] = v;
        }
        return hv_call_function_n_kw(HV_OBJ_FROM_PTR(&synthio_lfo_type), 0, kw.size(), args);
    }
    hv_obj_t op(const char *name) {
        return hv_load_attr(HV_OBJ_FROM_PTR(&synthio_math_operation_type), qstr_from_str(name));
    }
    // Advances the block clock by one buffer of `seconds` and reads the block as a slot would.
    float read_after(hv_obj_t block, float seconds) {
        shared_bindings_synthio_lfo_tick(1000, (uint16_t)lroundf(seconds * 1000));
        synthio_block_slot_t slot = {block};
        return synthio_block_slot_get(&slot);
    }
    static hv_obj_t f(float v) { return hv_obj_new_float(v); }
};

TEST_F(Blocks, ATriangleLfoInterpolatesBetweenItsPointsAndWraps) {
    hv_obj_t l = lfo({});
    EXPECT_FLOAT_EQ(hv_obj_get_float(hv_load_attr(l, HV_QSTR_value)), 0.0f);  // phase 0, not advanced
    // Phase 0.125: a quarter of the way from 0 to 32767 is half of the step 0 -> 32767 at s = 0.5.
    EXPECT_NEAR(read_after(l, 0.125f), 16383.5f / 32768, 1e-6);
    EXPECT_NEAR(read_after(l, 0.125f), 32767.0f / 32768, 1e-6);  // phase 0.25: the peak
    EXPECT_NEAR(read_after(l, 0.5f), -32767.0f / 32768, 1e-6);   // phase 0.75: the trough
    EXPECT_NEAR(read_after(l, 0.375f), 16383.5f / 32768, 1e-6);  // phase 1.125 wraps to 0.125
    EXPECT_NEAR(hv_obj_get_float(hv_load_attr(l, HV_QSTR_phase)), 0.125f, 1e-6);
}

TEST_F(Blocks, ScaleOffsetAndPhaseOffsetShapeTheValue) {
    hv_obj_t l = lfo({{HV_QSTR_scale, f(2)}, {HV_QSTR_offset, f(0.5f)}, {HV_QSTR_phase_offset, f(0.25f)}});
    // Construction reads the waveform at the phase offset: the peak, scaled by 2 and offset by 0.5.
    EXPECT_NEAR(hv_obj_get_float(hv_load_attr(l, HV_QSTR_value)), 2 * 32767.0f / 32768 + 0.5f, 1e-5);
    EXPECT_NEAR(read_after(l, 0.5f), -2 * 32767.0f / 32768 + 0.5f, 1e-5);
    EXPECT_NEAR(hv_obj_get_float(hv_load_attr(l, HV_QSTR_phase)), 0.5f, 1e-6);  // without the offset
}

TEST_F(Blocks, AOnceLfoSettlesAtTheEndOfItsWaveformAndRetriggers) {
    hv_obj_t l = lfo({{HV_QSTR_once, hv_const_true}});
    for (int i = 0; i < 5; i++) read_after(l, 0.3f);
    EXPECT_NEAR(hv_obj_get_float(hv_load_attr(l, HV_QSTR_phase)), 0.9999695f, 1e-7);
    // s = 3 * 0.9999695: nearly all the way from w[2] = 0 to w[3] = -32767.
    float settled = read_after(l, 0.3f);
    EXPECT_NEAR(settled, -32767.0f * (3 * 0.9999695f - 2) / 32768, 1e-5);
    EXPECT_EQ(read_after(l, 0.3f), settled);
    call_method(l, HV_QSTR_retrigger);
    EXPECT_EQ(hv_obj_get_float(hv_load_attr(l, HV_QSTR_phase)), 0.0f);
}

TEST_F(Blocks, PhaseOffsetsOutsideTheWaveformStayInsideTheTable) {
    const float offsets[] = {-3.5f, -1, 1, 7.25f, 1e30f, -1e30f, INFINITY, NAN};
    for (float po : offsets) {
        for (hv_obj_t once : {hv_const_false, hv_const_true}) {
            hv_obj_t l = lfo({{HV_QSTR_once, once}, {HV_QSTR_phase_offset, f(po)}, {HV_QSTR_rate, f(-3)}});
            for (int i = 0; i < 4; i++) {
                float v = read_after(l, 0.4f);
                EXPECT_TRUE(!(fabsf(v) > 1.0f)) << po;  // a table value (or NaN from a NaN input), never garbage
            }
        }
    }
}

TEST_F(Blocks, MathOperationsFollowTheirTable) {
    struct Case {
        const char *op;
        float a, b, c, expected;
    };
    const Case cases[] = {
        {"SUM", 2, 3, 4, 9},
        {"ADD_SUB", 2, 3, 4, 1},
        {"PRODUCT", 2, 3, 4, 24},
        {"MUL_DIV", 2, 3, 4, 1.5f},
        {"MUL_DIV", 2, 3, 0, 0},
        {"SCALE_OFFSET", 2, 3, 4, 10},
        {"OFFSET_SCALE", 2, 3, 4, 20},
        {"LERP", 2, 3, 4, 6},
        {"CONSTRAINED_LERP", 2, 3, 4, 3},
        {"CONSTRAINED_LERP", 2, 3, -1, 2},
        {"DIV_ADD", 2, 4, 4, 4.5f},
        {"DIV_ADD", 2, 0, 4, 0},
        {"ADD_DIV", 2, 3, 4, 1.25f},
        {"ADD_DIV", 2, 3, 0, 0},
        {"MID", 4, 2, 3, 3},
        {"MID", 3, 4, 2, 3},
        {"MIN", 3, 2, 4, 2},
        {"MAX", 3, 4, 2, 4},
        {"ABS", -2.5f, 3, 4, 2.5f},
    };
    for (const Case &c : cases) {
        hv_obj_t abc[3] = {f(c.a), f(c.b), f(c.c)};
        hv_obj_t m = hv_call_function_n_kw(op(c.op), 3, 0, abc);
        // A new Math reads 0 until the next tick.
        synthio_block_slot_t slot = {m};
        EXPECT_EQ(synthio_block_slot_get(&slot), 0.0f) << c.op;
        EXPECT_FLOAT_EQ(read_after(m, 0.01f), c.expected) << c.op;
    }
    EXPECT_EQ(repr(op("MAX")), "synthio.MathOperation.MAX");
    EXPECT_EQ(((ondrel_enum_obj_t *)op("MAX"))->value, 12);
    EXPECT_EQ(((ondrel_enum_obj_t *)op("MIN"))->value, 11);
}

TEST_F(Blocks, ABlockIsComputedOncePerTickHoweverOftenItIsRead) {
    hv_obj_t l = lfo({});
    hv_obj_t sum = call(&synthio_math_type, {op("SUM"), l, l, l});
    read_after(sum, 0.125f);
    // Three reads of the LFO in one tick advanced it once.
    EXPECT_NEAR(hv_obj_get_float(hv_load_attr(l, HV_QSTR_phase)), 0.125f, 1e-6);
    EXPECT_NEAR(hv_obj_get_float(hv_load_attr(sum, HV_QSTR_value)), 3 * 16383.5f / 32768, 1e-5);
}

TEST_F(Blocks, CyclesAndLongChainsOfBlocksEndWithoutExhaustingTheStack) {
    hv_obj_t a = call(&synthio_math_type, {op("SUM"), f(1), f(0), f(0)});
    hv_obj_t b = call(&synthio_math_type, {op("SUM"), a, f(1), f(0)});
    hv_store_attr(a, HV_QSTR_a, b);  // a reads b reads a
    EXPECT_TRUE(isfinite(read_after(a, 0.01f)));
    // A chain read on a thread with a stack as small as the audio thread's.
    hv_obj_t chain = f(1);
    for (int i = 0; i < 3000; i++) chain = call(&synthio_math_type, {op("SUM"), chain, f(0), f(0)});
    shared_bindings_synthio_lfo_tick(1000, 10);
    struct Read {
        hv_obj_t block;
        float value;
        static void *run(void *arg) {
            Read *r = (Read *)arg;
            synthio_block_slot_t slot = {r->block};
            r->value = synthio_block_slot_get(&slot);
            return nullptr;
        }
    } read = {chain, NAN};
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setstacksize(&attr, PTHREAD_STACK_MIN);
    pthread_t thread;
    ASSERT_EQ(pthread_create(&thread, &attr, Read::run, &read), 0);
    pthread_join(thread, nullptr);
    pthread_attr_destroy(&attr);
    EXPECT_TRUE(isfinite(read.value));
}

TEST_F(Blocks, SlotsTakeNumbersBlocksAndNoneAndRefuseTheRest) {
    hv_obj_t l = lfo({});
    hv_store_attr(l, HV_QSTR_rate, HV_OBJ_NEW_SMALL_INT(3));
    EXPECT_EQ(hv_obj_get_float(hv_load_attr(l, HV_QSTR_rate)), 3.0f);
    hv_store_attr(l, HV_QSTR_rate, hv_const_none);
    EXPECT_EQ(hv_obj_get_float(hv_load_attr(l, HV_QSTR_rate)), 0.0f);
    nlr_buf_t nlr;
    if (nlr_push(&nlr) == 0) {
        hv_store_attr(l, HV_QSTR_scale, hv_obj_new_str("x", 1));
        nlr_pop();
        FAIL() << "a string was taken as a block input";
    } else {
        EXPECT_NE(
            repr(HV_OBJ_FROM_PTR(nlr.ret_val)).find("scale must be of type BlockInput, not str"), std::string::npos);
    }
}

}  // namespace
