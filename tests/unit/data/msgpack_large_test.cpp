// MessagePack's 4-byte length and count forms (str 32, bin 32, ext 32, array 32, map 32) need items of
// 65536 bytes or entries, more than the board's heap holds beside their packed bytes; here they are packed
// on a 4 MiB heap. The expected headers are the format's own definitions; the items read back whole.
#include <gtest/gtest.h>
#include <string.h>

#include <string>

#include "py/nlr.h"
#include "py/objdict.h"
#include "py/objlist.h"
#include "py/objstr.h"
#include "py/runtime.h"
#include "py/stream.h"
#include "shared-module/msgpack/__init__.h"
#include "tests/unit/support/interpreter_fixture.h"

extern const hv_obj_type_t hv_type_bytesio;

namespace {

constexpr size_t N = 65536;

class MsgpackLarge : public InterpreterTest {
protected:
    MsgpackLarge() : InterpreterTest(4 * 1024 * 1024) {}

    // The bytes `obj` packs to.
    std::string packed(hv_obj_t obj) {
        hv_obj_t out = hv_call_function_0(HV_OBJ_FROM_PTR(&hv_type_bytesio));
        common_hal_msgpack_pack(obj, out, hv_const_none);
        hv_obj_t value = hv_call_method_n_kw(0, 0, load_method(out, HV_QSTR_getvalue));
        size_t len;
        const char *data = hv_obj_str_get_data(value, &len);
        return std::string(data, len);
    }

    hv_obj_t unpacked(const std::string &bytes) {
        hv_obj_t in = hv_call_function_1(
            HV_OBJ_FROM_PTR(&hv_type_bytesio), hv_obj_new_bytes((const uint8_t *)bytes.data(), bytes.size()));
        return common_hal_msgpack_unpack(in, hv_const_none, true);
    }

    hv_obj_t *load_method(hv_obj_t obj, qstr name) {
        hv_load_method(obj, name, method);
        return method;
    }

    hv_obj_t method[2];
};

// The first `n` bytes of `s` as hex, for messages that show a header.
std::string head(const std::string &s, size_t n) {
    std::string out;
    for (size_t i = 0; i < n && i < s.size(); i++) {
        char hex[3];
        snprintf(hex, sizeof hex, "%02x", (unsigned char)s[i]);
        out += hex;
    }
    return out;
}

TEST_F(MsgpackLarge, FourByteLengthForms) {
    std::string text(N, 'q');
    std::string blob(N, '\x5a');
    hv_obj_t str = hv_obj_new_str(text.data(), N);
    hv_obj_t bin = hv_obj_new_bytes((const uint8_t *)blob.data(), N);
    struct Case {
        const char *what;
        hv_obj_t obj;
        std::string header;  // the format's header for a length or count of 65536
        size_t body;         // bytes after the header
    };
    hv_obj_t list = hv_obj_new_list(N, nullptr);  // None items, one byte each
    hv_obj_t dict = hv_obj_new_dict(N);
    for (size_t i = 0; i < N; i++) {
        hv_obj_dict_store(dict, HV_OBJ_NEW_SMALL_INT((hv_int_t)i), hv_const_none);
    }
    const Case cases[] = {
        {"str 32", str, std::string("\xdb\x00\x01\x00\x00", 5), N},
        {"bin 32", bin, std::string("\xc6\x00\x01\x00\x00", 5), N},
        {"ext 32", mod_msgpack_exttype_new(7, bin), std::string("\xc9\x00\x01\x00\x00\x07", 6), N},
        {"array 32", list, std::string("\xdd\x00\x01\x00\x00", 5), N},
        // keys 0..127 take one byte, 128..32767 three (int 16), the rest five (int 32); each value one
        {"map 32", dict, std::string("\xdf\x00\x01\x00\x00", 5), 128 * 2 + (32768 - 128) * 4 + (N - 32768) * 6},
    };
    for (const Case &c : cases) {
        std::string bytes = packed(c.obj);
        EXPECT_EQ(head(bytes, c.header.size()), head(c.header, c.header.size())) << c.what;
        EXPECT_EQ(bytes.size(), c.header.size() + c.body) << c.what;
        hv_obj_t back = unpacked(bytes);
        // Read back, the item packs to the same bytes.
        EXPECT_EQ(packed(back), bytes) << c.what;
    }
    std::string s = packed(str);
    EXPECT_EQ(s.substr(5), text);
    std::string b = packed(bin);
    EXPECT_EQ(b.substr(5), blob);
}

}  // namespace
