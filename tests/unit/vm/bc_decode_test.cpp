// The operand and instruction decoders of py/bc0.h, which the virtual machine, the disassembler and the .hvb
// verifier share. Encodings and values come from the documented formats (worked out with host CPython):
// both flavours must read them alike, and the checked one must refuse what runs past its end or its limits.
#include <gtest/gtest.h>

#include <stddef.h>
#include <stdint.h>

#include <vector>

#include "py/bc0.h"

namespace {

struct operand_case_t {
    std::vector<uint8_t> bytes;
    int64_t value;    // what the unchecked decoder reads
    bool checked_ok;  // whether the checked decoder takes it (then with the same value)
};

// Runs `read` (a decoder instantiated both ways) over one case and over every truncation of it.
template <typename Read>
void check_operand(const operand_case_t &c, Read read) {
    SCOPED_TRACE(::testing::PrintToString(c.bytes));
    const uint8_t *start = c.bytes.data();
    const uint8_t *end = start + c.bytes.size();
    const uint8_t *ip = start;
    int64_t v = 0;
    ASSERT_TRUE(read(std::false_type{}, ip, nullptr, &v));
    EXPECT_EQ(v, c.value);
    EXPECT_EQ(ip, end);
    ip = start;
    v = 0;
    EXPECT_EQ(read(std::true_type{}, ip, end, &v), c.checked_ok);
    if (c.checked_ok) {
        EXPECT_EQ(v, c.value);
        EXPECT_EQ(ip, end);
    }
    for (const uint8_t *cut = start; cut < end; cut++) {
        ip = start;
        EXPECT_FALSE(read(std::true_type{}, ip, cut, &v)) << "cut to " << (cut - start) << " bytes";
    }
}

TEST(BytecodeOperands, VarUintsReadAlikeAndTheCheckedOneStopsAtFourBytes) {
    const operand_case_t cases[] = {
        {{0x00}, 0, true}, {{0x7f}, 127, true}, {{0x81, 0x00}, 128, true}, {{0xff, 0x7f}, 0x3fff, true},
        {{0x81, 0x80, 0x00}, 0x4000, true}, {{0xff, 0xff, 0xff, 0x7f}, 0x0fffffff, true},
        {{0x81, 0x80, 0x80, 0x80, 0x00}, 0x10000000, false},  // a fifth byte
        {{0x80, 0x80, 0x80, 0x80, 0x01}, 1, false},           // leading zero groups count too
    };
    for (const operand_case_t &c : cases) {
        check_operand(c, [](auto checked, const uint8_t *&ip, const uint8_t *end, int64_t *out) {
            size_t v = 0;
            bool ok = hv_bc_read_uint<decltype(checked)::value>(ip, end, &v);
            *out = (int64_t)v;
            return ok;
        });
    }
}

TEST(BytecodeOperands, SmallIntegersReadAlikeAndTheCheckedOneKeeps31Bits) {
    const operand_case_t cases[] = {
        {{0x00}, 0, true}, {{0x3f}, 63, true}, {{0x40}, -64, true}, {{0x7f}, -1, true}, {{0x80, 0x40}, 64, true},
        {{0xff, 0x3f}, -65, true}, {{0x83, 0xff, 0xff, 0xff, 0x7f}, 0x3fffffff, true},
        {{0xfc, 0x80, 0x80, 0x80, 0x00}, -0x40000000, true},
        {{0x84, 0x80, 0x80, 0x80, 0x00}, 0x40000000, false},   // one past the largest small integer
        {{0xfb, 0xff, 0xff, 0xff, 0x7f}, -0x40000001, false},  // one below the smallest
        {{0x80, 0x80, 0x80, 0x80, 0x80, 0x05}, 5, false},      // six groups
    };
    for (const operand_case_t &c : cases) {
        check_operand(c, [](auto checked, const uint8_t *&ip, const uint8_t *end, int64_t *out) {
            int32_t v = 0;
            bool ok = hv_bc_read_sint<decltype(checked)::value>(ip, end, &v);
            *out = v;
            return ok;
        });
    }
}

TEST(BytecodeOperands, JumpOffsetsOfBothSignsAndWidths) {
    struct jump_case_t {
        uint8_t op;
        operand_case_t c;
    };
    const jump_case_t cases[] = {
        {HV_BC_JUMP, {{0x00}, -64, true}},
        {HV_BC_JUMP, {{0x7f}, 63, true}},
        {HV_BC_POP_JUMP_IF_FALSE, {{0xbf, 0x7f}, -65, true}},
        {HV_BC_POP_JUMP_IF_TRUE, {{0xc0, 0x80}, 64, true}},
        {HV_BC_UNWIND_JUMP, {{0x80, 0x00}, -16384, true}},
        {HV_BC_JUMP, {{0xff, 0xff}, 16383, true}},
        {HV_BC_FOR_ITER, {{0x00}, 0, true}},
        {HV_BC_SETUP_EXCEPT, {{0x7f}, 127, true}},
        {HV_BC_JUMP_IF_TRUE_OR_POP, {{0x80, 0x01}, 128, true}},
        {HV_BC_POP_EXCEPT_JUMP, {{0xff, 0xff}, 32767, true}},
    };
    for (const jump_case_t &j : cases) {
        bool is_signed = hv_bc_jump_is_signed(j.op);
        check_operand(j.c, [is_signed](auto checked, const uint8_t *&ip, const uint8_t *end, int64_t *out) {
            int32_t v = 0;
            bool ok = hv_bc_read_offset<decltype(checked)::value>(ip, end, is_signed, &v);
            *out = v;
            return ok;
        });
        const uint8_t *ip = j.c.bytes.data();
        EXPECT_EQ(hv_bc_decode_jump(j.op, ip), j.c.value);
    }
}

TEST(BytecodeInstructions, WholeInstructionsWithTheirExtraByteAndTarget) {
    // A block of 12 bytes: each instruction at its offset, with what both decoders must read from it.
    const uint8_t code[] = {
        HV_BC_LOAD_CONST_SMALL_INT, 0x80, 0x40,  // 0: 64
        HV_BC_MAKE_CLOSURE, 0x81, 0x00, 0x03,    // 3: child 128, 3 cells
        HV_BC_UNWIND_JUMP, 0x41, 0x82,           // 7: +1 -> 11, 2 blocks and the iterator
        HV_BC_LOAD_FAST_MULTI + 5,               // 10
        HV_BC_RETURN_VALUE,                      // 11
    };
    struct insn_case_t {
        size_t pos, len;
        size_t arg;
        int32_t sarg;
        uint8_t extra;
        bool has_target;
        size_t target;
    };
    const insn_case_t cases[] = {
        {0, 3, 0, 64, 0, false, 0},
        {3, 4, 128, 0, 3, false, 0},
        {7, 3, 1, 1, 0x82, true, 11},
        {10, 1, 0, 0, 0, false, 0},
        {11, 1, 0, 0, 0, false, 0},
    };
    for (const insn_case_t &c : cases) {
        SCOPED_TRACE(c.pos);
        hv_bc_insn_t in[2];
        ASSERT_TRUE(hv_bc_read_insn<false>(code, 0, c.pos, &in[0]));
        ASSERT_TRUE(hv_bc_read_insn<true>(code, sizeof code, c.pos, &in[1]));
        for (const hv_bc_insn_t &i : in) {
            EXPECT_EQ(i.op, code[c.pos]);
            EXPECT_EQ(i.len, c.len);
            EXPECT_EQ(i.arg, c.arg);
            EXPECT_EQ(i.sarg, c.sarg);
            EXPECT_EQ(i.extra, c.extra);
            EXPECT_EQ(i.has_target, c.has_target);
            EXPECT_EQ(i.target, c.target);
        }
        // Checked, no instruction may run past the end of the code.
        for (size_t len = c.pos; len < c.pos + c.len; len++) {
            hv_bc_insn_t cut;
            EXPECT_FALSE(hv_bc_read_insn<true>(code, len, c.pos, &cut)) << "code cut to " << len << " bytes";
        }
    }
}

TEST(BytecodeInstructions, OnlyTheCheckedDecoderRefusesJumpsOutOfTheCodeAndNeitherTakesANonOpcode) {
    const uint8_t back[] = {HV_BC_JUMP, 0x3d};         // -3 from 2: before the code
    const uint8_t past[] = {HV_BC_FOR_ITER, 0x00};     // +0 from 2: the end of the code
    const uint8_t holes[] = {0x00, 0x41, 0x60, 0xfa};  // bytes that are no opcode
    hv_bc_insn_t in;
    ASSERT_TRUE(hv_bc_read_insn<false>(back, 0, 0, &in));
    EXPECT_EQ((int32_t)in.target, -1);
    EXPECT_FALSE(hv_bc_read_insn<true>(back, sizeof back, 0, &in));
    ASSERT_TRUE(hv_bc_read_insn<false>(past, 0, 0, &in));
    EXPECT_EQ(in.target, 2u);
    EXPECT_FALSE(hv_bc_read_insn<true>(past, sizeof past, 0, &in));
    for (size_t i = 0; i < sizeof holes; i++) {
        EXPECT_FALSE(hv_bc_read_insn<false>(holes, 0, i, &in)) << (unsigned)holes[i];
        EXPECT_FALSE(hv_bc_read_insn<true>(holes, sizeof holes, i, &in)) << (unsigned)holes[i];
    }
}

}  // namespace
