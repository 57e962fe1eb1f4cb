// String internals that programs cannot see: a text that is already interned always comes back as the
// interned word; str(b, ...) and bytes(s, ...) share the bytes and the hash; a vstr's buffer becomes the
// string's data without a copy; equality settles unequal hashes without comparing bytes; the JSON and
// quoted printers byte by byte.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>

#include "py/gc.h"
#include "py/hvprint.h"
#include "py/objexcept.h"
#include "py/objstr.h"
#include "py/runtime.h"
#include "py/stackctrl.h"
#include "tests/unit/heap/heap_fixture.h"
#include "tests/unit/support/interpreter_fixture.h"

namespace {

class Strings : public InterpreterTest {
protected:
    template <typename F>
    std::string printed(F fn) {
        vstr_t vstr;
        hv_print_t print;
        vstr_init_print(&vstr, 16, &print);
        fn(&print);
        std::string s(vstr.buf, vstr.len);
        vstr_clear(&vstr);
        return s;
    }
};

hv_obj_t call(const hv_obj_type_t *type, std::initializer_list<hv_obj_t> args) {
    return hv_call_function_n_kw(HV_OBJ_FROM_PTR(type), args.size(), 0, args.begin());
}

TEST_F(Strings, InternedTextsComeBackAsTheirWord) {
    EXPECT_EQ(hv_obj_new_str("", 0), hv_obj_new_qstr(HV_QSTR_));
    EXPECT_EQ(hv_obj_new_str("print", 5), hv_obj_new_qstr(HV_QSTR_print));
    qstr q = qstr_from_str("made_at_run_time");
    EXPECT_EQ(hv_obj_new_str("made_at_run_time", 16), hv_obj_new_qstr(q));
    vstr_t vstr;
    vstr_init(&vstr, 4);
    vstr_add_str(&vstr, "split");
    EXPECT_EQ(hv_obj_new_str_from_vstr(&vstr), hv_obj_new_qstr(HV_QSTR_split));
    EXPECT_EQ(vstr.buf, nullptr);  // the buffer was given back
    hv_obj_t o = hv_obj_new_str("not interned anywhere", 21);
    EXPECT_TRUE(hv_obj_is_type(o, &hv_type_str));
    EXPECT_EQ(((hv_obj_str_t *)o)->hash, qstr_compute_hash((const uint8_t *)"not interned anywhere", 21));
}

TEST_F(Strings, VstrBufferBecomesTheDataWithoutACopy) {
    vstr_t vstr;
    vstr_init_len(&vstr, 30);
    memset(vstr.buf, 'z', 30);
    char *buf = vstr.buf;
    hv_obj_t o = hv_obj_new_str_from_vstr(&vstr);
    const hv_obj_str_t *s = (const hv_obj_str_t *)o;
    EXPECT_EQ((const char *)s->data, buf);
    EXPECT_EQ(s->len, 30u);
    EXPECT_EQ(s->data[30], 0);
    vstr_init_len(&vstr, 2);
    memcpy(vstr.buf, "\xc3(", 2);
    EXPECT_EQ(raised_by([&] { hv_obj_new_str_from_vstr(&vstr); }), &hv_type_UnicodeError);
}

TEST_F(Strings, StrAndBytesShareDataAndHash) {
    hv_obj_t text = hv_obj_new_str("some text that is long", 22);
    hv_obj_t b = call(&hv_type_bytes, {text, hv_obj_new_qstr(HV_QSTR_utf_hyphen_8)});
    const hv_obj_str_t *bs = (const hv_obj_str_t *)b;
    const hv_obj_str_t *ts = (const hv_obj_str_t *)text;
    EXPECT_TRUE(hv_obj_is_type(b, &hv_type_bytes));
    EXPECT_EQ(bs->data, ts->data);
    EXPECT_EQ(bs->hash, ts->hash);
    hv_obj_t back = call(&hv_type_str, {b, hv_obj_new_qstr(HV_QSTR_utf_hyphen_8)});
    EXPECT_EQ(((const hv_obj_str_t *)back)->data, ts->data);
    EXPECT_EQ(((const hv_obj_str_t *)back)->hash, ts->hash);
    // An interned text decodes to its word.
    hv_obj_t pb = hv_obj_new_bytes((const uint8_t *)"print", 5);
    EXPECT_EQ(call(&hv_type_str, {pb, hv_obj_new_qstr(HV_QSTR_utf_hyphen_8)}), hv_obj_new_qstr(HV_QSTR_print));
}

TEST_F(Strings, EqualityDecidesByHashBeforeBytes) {
    hv_obj_t a = hv_obj_new_str("abcdefghijklmnop", 16);
    hv_obj_t b = hv_obj_new_str("abcdefghijklmnop", 16);
    EXPECT_TRUE(hv_obj_str_equal(a, b));
    // A record with a different stored hash is unequal without its bytes being looked at.
    ((hv_obj_str_t *)b)->hash ^= 0x40;
    EXPECT_FALSE(hv_obj_str_equal(a, b));
    // A hash not computed yet (0) falls back to the bytes.
    ((hv_obj_str_t *)b)->hash = 0;
    EXPECT_TRUE(hv_obj_str_equal(a, b));
    EXPECT_TRUE(hv_obj_str_equal(hv_obj_new_str("len", 3), hv_obj_new_qstr(HV_QSTR_len)));
}

// The hash of a text too long to be interned is computed when first asked for; until then equality and map
// lookups compare bytes, and once computed it is the interned-string hash of the text (the definition's loop
// written out here).
TEST_F(Strings, LongTextsHashAndCompareWhetherOrNotTheirHashIsKnown) {
    std::string text(700, 'q');
    text[350] = 'r';
    std::string other = text;
    other[699] = 's';
    uint32_t h = 5381;
    for (unsigned char c : text) {
        h = (h * 33) ^ c;
    }
    size_t expected = (h & 0xFF) == 0 ? 1 : (h & 0xFF);
    hv_obj_t a = hv_obj_new_str(text.data(), text.size());
    hv_obj_t b = hv_obj_new_str(text.data(), text.size());
    hv_obj_t c = hv_obj_new_str(other.data(), other.size());
    EXPECT_TRUE(hv_obj_str_equal(a, b));
    EXPECT_FALSE(hv_obj_str_equal(a, c));
    hv_map_t map;
    hv_map_init(&map, 0);
    hv_map_lookup(&map, a, HV_MAP_LOOKUP_ADD_IF_NOT_FOUND)->value = hv_obj_new_small_int(1);
    EXPECT_NE(hv_map_lookup(&map, b, HV_MAP_LOOKUP), nullptr);
    EXPECT_EQ(hv_map_lookup(&map, c, HV_MAP_LOOKUP), nullptr);
    EXPECT_EQ(hv_obj_str_get_hash(a), expected);
    EXPECT_EQ(hv_obj_str_get_hash(b), expected);
    EXPECT_TRUE(hv_obj_str_equal(a, b));
    EXPECT_FALSE(hv_obj_str_equal(a, c));
    // Bytes made from it share the hash, and a text of the same bytes made from them equals it.
    hv_obj_t bs = call(&hv_type_bytes, {c, hv_obj_new_qstr(HV_QSTR_utf_hyphen_8)});
    EXPECT_EQ(((const hv_obj_str_t *)bs)->hash, hv_obj_str_get_hash(c));
    hv_obj_t back = call(&hv_type_str, {bs, hv_obj_new_qstr(HV_QSTR_utf_hyphen_8)});
    EXPECT_TRUE(hv_obj_str_equal(back, c));
    EXPECT_FALSE(hv_obj_str_equal(back, a));
}

TEST_F(Strings, JsonPrinting) {
    const std::string in("q\"b\\n\nr\rt\t\x01\x1f\x7f\xc3\xa9", 15);
    std::string out =
        printed([&](const hv_print_t *p) { hv_str_print_json(p, (const uint8_t *)in.data(), in.size()); });
    EXPECT_EQ(out, "\"q\\\"b\\\\n\\nr\\rt\\t\\u0001\\u001f\x7f\xc3\xa9\"");
    EXPECT_EQ(printed([](const hv_print_t *p) { hv_str_print_json(p, nullptr, 0); }), "\"\"");
}

TEST_F(Strings, QuotedPrintingWithAndWithoutBytes) {
    const std::string in("a'\\\n\x00\x80\xc3\xa9", 8);
    auto q = [&](bool is_bytes) {
        return printed(
            [&](const hv_print_t *p) { hv_str_print_quoted(p, (const uint8_t *)in.data(), in.size(), is_bytes); });
    };
    EXPECT_EQ(q(true), "\"a'\\\\\\n\\x00\\x80\\xc3\\xa9\"");
    EXPECT_EQ(q(false), "\"a'\\\\\\n\\x00\x80\xc3\xa9\"");
    const std::string both("'\"", 2);
    EXPECT_EQ(printed([&](const hv_print_t *p) { hv_str_print_quoted(p, (const uint8_t *)both.data(), 2, true); }),
        "'\\'\"'");
}

}  // namespace
