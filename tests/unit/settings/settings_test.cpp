// Lookups in "/settings.toml" on the internal drive (simulated flash): value forms, result codes, fixed
// buffers, typed readers and the console reports.
#include <gtest/gtest.h>
#include <math.h>
#include <string.h>

#include <string>

#include "lib/fatfs/ff.h"
#include "py/obj.h"
#include "supervisor/serial.h"
#include "supervisor/settings.h"
#include "supervisor/filesystem.h"
#include "tests/unit/flash/flash_fixture.h"
#include "tests/unit/heap/heap_fixture.h"

namespace {
// The console's output as the display terminal would see it.
std::string console_out;
// Appends by the given length, so the text needs no terminator. Output piles up over several
// calls, so a test clears console_out before the calls whose reports it wants to compare.
void terminal_write(const char *text, size_t length) { console_out.append(text, length); }

// Each test starts with a fresh heap from HeapTest, then the console capture, then a mounted drive
// that holds no settings file. A test writes the file it needs with write_file and reads it back
// through lookup or the typed readers.
class Settings : public HeapTest {
protected:
    void SetUp() override {
        HeapTest::SetUp();
        serial_display_writer = terminal_write;
        serial_write("");  // the console layer carries standard output to the display writer
        mount_drive(true);
    }
    // The internal drive on blank flash (with no settings file), or no drive at all.
    void mount_drive(bool present) {
        // Blanking the flash on every call keeps a file written before an earlier mount from
        // showing up after this one.
        flash_power_up(true);
        if (present) {
            ASSERT_TRUE(filesystem_init(true, false));
            fs = &filesystem_ondrel()->fatfs;
            // Expecting FR_OK also shows that initialising the blank drive had created a settings
            // file, since f_unlink reports an error for a missing one. Removing it gives the tests
            // a true "no file" state.
            ASSERT_EQ(f_unlink(fs, "/settings.toml"), FR_OK);
        } else {
            // With false as the first argument, initialisation fails on blank flash, which is how
            // the state without a drive is reached. fs is not updated here, so write_file needs a
            // mount with present set to true.
            ASSERT_FALSE(filesystem_init(false, false));
        }
    }

    // Replaces the whole file, because FA_CREATE_ALWAYS truncates an existing one; table-driven
    // tests can therefore call it once per case. The size comes from the string rather than from a
    // terminator, so NUL bytes in the text reach the file.
    void write_file(const std::string &text) {
        FIL f;
        ASSERT_EQ(f_open(fs, &f, "/settings.toml", FA_WRITE | FA_CREATE_ALWAYS), FR_OK);
        UINT bw = 0;
        ASSERT_EQ(f_write(&f, text.data(), (UINT)text.size(), &bw), FR_OK);
        // On a full volume f_write still returns FR_OK and only reports a smaller count, so the
        // count needs its own check.
        ASSERT_EQ(bw, text.size());
        // Closing flushes the cached data and the directory entry; until then a lookup could miss
        // the new contents.
        ASSERT_EQ(f_close(&f), FR_OK);
    }

    // The scanner into a growable buffer.
    settings_err_t lookup(const char *key, std::string *value, bool *quoted = nullptr) {
        vstr_t vstr;
        // The small starting size of 4 makes longer values go through the growth path.
        vstr_init(&vstr, 4);
        bool q = false;
        settings_err_t err = settings_get_vstr(key, &vstr, &q);
        // The bytes must be copied out before vstr_clear releases the buffer. The copy is made
        // whatever the result, so after an error the string may hold a partial value and callers
        // look at the code first.
        value->assign(vstr.buf, vstr.len);
        vstr_clear(&vstr);
        if (quoted) *quoted = q;
        return err;
    }

    FATFS *fs = nullptr;
};

// Both ways of having nothing to read must give the same code from every reader, with no console
// report.
TEST_F(Settings, NoDriveOrNoFileIsOpenErrorAndSilent) {
    for (bool have_drive : {false, true}) {
        mount_drive(have_drive);
        console_out.clear();
        std::string v;
        EXPECT_EQ(lookup("A", &v), SETTINGS_ERR_OPEN);
        // 77 is a marker: finding it again after the call shows that a failed read leaves the
        // caller's variable alone.
        hv_int_t i = 77;
        EXPECT_EQ(settings_get_int("A", &i), SETTINGS_ERR_OPEN);
        EXPECT_EQ(i, 77);
        char buf[8];
        EXPECT_EQ(settings_get_str("A", buf, sizeof buf), SETTINGS_ERR_OPEN);
        hv_obj_t o = HV_OBJ_NULL;
        EXPECT_EQ(settings_get_obj("A", &o), SETTINGS_ERR_OPEN);
        EXPECT_EQ(console_out, "");
    }
}

// On an error only the code is compared; value and quoted are ignored. The expected value is a C
// string, so a case cannot expect a NUL byte within it.
struct ValueCase {
    const char *file;
    const char *key;
    settings_err_t err;
    const char *value;  // expected bytes when err is SETTINGS_OK
    bool quoted;
};

const ValueCase value_cases[] = {
    // Layout of the line.
    {"  K  =  \"a b\"  # note\n", "K", SETTINGS_OK, "a b", true},
    {"K=plain\n", "K", SETTINGS_OK, "plain", false},
    {"K = bare value  \t \nX = 1\n", "K", SETTINGS_OK, "bare value", false},
    {"K = before#after\n", "K", SETTINGS_OK, "before", false},
    {"K = it's 'single' quotes\n", "K", SETTINGS_OK, "it's 'single' quotes", false},
    {"K = 5\r\n", "K", SETTINGS_OK, "5", false},
    {"K = \"q\"\r\nX=1\r\n", "K", SETTINGS_OK, "q", true},
    {"K = # only a comment\n", "K", SETTINGS_OK, "", false},
    {"K = last line without line feed", "K", SETTINGS_OK, "last line without line feed", false},
    {"K = \"\"\n", "K", SETTINGS_OK, "", true},
    // Missing values and malformed strings.
    {"K =\nX = 1\n", "K", SETTINGS_ERR_BAD_VALUE, "", false},
    {"K = ", "K", SETTINGS_ERR_BAD_VALUE, "", false},
    {"K = \"open\nX = 1\n", "K", SETTINGS_ERR_BAD_VALUE, "", false},
    {"K = \"open", "K", SETTINGS_ERR_BAD_VALUE, "", false},
    {"K = \"closed\" junk\n", "K", SETTINGS_ERR_BAD_VALUE, "", false},
    {"K = \"back\\", "K", SETTINGS_ERR_BAD_VALUE, "", false},
    {"K = \"back\\\n\"\n", "K", SETTINGS_ERR_BAD_VALUE, "", false},
    // Escapes.
    {"K = \"\\b\\f\\n\\r\\t\\v\"\n", "K", SETTINGS_OK, "\b\f\n\r\t\v", true},
    {"K = \"\\q\\\"\\\\\"\n", "K", SETTINGS_OK, "q\"\\", true},
    {"K = \"\\u00e9\"\n", "K", SETTINGS_OK, "\xC3\xA9", true},
    {"K = \"\\u0041\\u07FF\\uFFFF\"\n", "K", SETTINGS_OK, "A\xDF\xBF\xEF\xBF\xBF", true},
    {"K = \"\\U0001F600\\U0010FFFF\"\n", "K", SETTINGS_OK, "\xF0\x9F\x98\x80\xF4\x8F\xBF\xBF", true},
    {"K = \"\\U00110000\"\n", "K", SETTINGS_ERR_UNICODE, "", false},
    // A surrogate is no scalar value (TOML, like UTF-8, admits none): both ends of the range, either escape.
    {"K = \"\\uD800\"\n", "K", SETTINGS_ERR_UNICODE, "", false},
    {"K = \"\\udfff\"\n", "K", SETTINGS_ERR_UNICODE, "", false},
    {"K = \"a\\uDBFF\\uDC00\"\n", "K", SETTINGS_ERR_UNICODE, "", false},
    {"K = \"\\U0000D800\"\n", "K", SETTINGS_ERR_UNICODE, "", false},
    {"K = \"\\uD7FF\\uE000\"\n", "K", SETTINGS_OK, "\xED\x9F\xBF\xEE\x80\x80", true},
    {"K = \"\\u00\"\nX = 1\n", "K", SETTINGS_ERR_BAD_VALUE, "", false},
    {"K = \"\\u00zz\"\n", "K", SETTINGS_ERR_BAD_VALUE, "", false},
    {"K = \"\\u00", "K", SETTINGS_ERR_BAD_VALUE, "", false},
    // Which line matches.
    {"[table]\nK = 1\n", "K", SETTINGS_ERR_NOT_FOUND, "", false},
    {"A = 1\n  [t]\nK = 1\n", "K", SETTINGS_ERR_NOT_FOUND, "", false},
    {"K = first\nK = second\n", "K", SETTINGS_OK, "first", false},
    {"k = lower\n", "K", SETTINGS_ERR_NOT_FOUND, "", false},
    {"KEYS = 1\n", "KEY", SETTINGS_ERR_NOT_FOUND, "", false},
    {"KEY = 1\n", "KEYS", SETTINGS_ERR_NOT_FOUND, "", false},
    {"KEYS = 1\nKEY = 2\n", "KEY", SETTINGS_OK, "2", false},
    {"# K = 1\n\n\n  \nK = 2\n", "K", SETTINGS_OK, "2", false},
    {"K\nK = 5\n", "K", SETTINGS_OK, "5", false},
    {"K\n= 5\n", "K", SETTINGS_ERR_NOT_FOUND, "", false},
    {"A = 1\n", "K", SETTINGS_ERR_NOT_FOUND, "", false},
    {"", "K", SETTINGS_ERR_NOT_FOUND, "", false},
    // A malformed value fails only its own key.
    {"A = \"\\U00110000\"\nB = \"open\nK = ok\n", "K", SETTINGS_OK, "ok", false},
};

TEST_F(Settings, ValueFormsAndResults) {
    for (const ValueCase &c : value_cases) {
        SCOPED_TRACE(c.file);
        write_file(c.file);
        std::string v;
        bool quoted = false;
        EXPECT_EQ(lookup(c.key, &v, &quoted), c.err);
        // A failed lookup may have stored part of the value before it met the error, so the text
        // is compared only on success.
        if (c.err == SETTINGS_OK) {
            EXPECT_EQ(v, c.value);
            EXPECT_EQ(quoted, c.quoted);
        }
    }
}

TEST_F(Settings, NulByteEndsTheFile) {
    // The explicit length is needed: 6 bytes for A's line, 1 NUL and 6 for K's line make 13.
    // Without it the string would end at the NUL, K would never be in the file, and the test would
    // prove nothing.
    write_file(std::string("A = 1\n\0K = 2\n", 13));
    std::string v;
    EXPECT_EQ(lookup("K", &v), SETTINGS_ERR_NOT_FOUND);
    EXPECT_EQ(lookup("A", &v), SETTINGS_OK);
}

TEST_F(Settings, FixedBufferNeverWritesPastItsEnd) {
    write_file("LONG = abcdefghijklmnopqrst\nSEVEN = \"1234567\"\nEIGHT = 12345678\n");
    char area[16];
    // Scanner into a fixed buffer: the length counts every byte, only the capacity is stored.
    memset(area, '#', sizeof area);
    vstr_t vstr;
    // Only the first 8 of the 16 bytes are handed over; the '#' marks in the other half reveal a
    // write past the end.
    vstr_init_fixed_buf(&vstr, 8, area);
    // Starts as true so that the false expected below must have been written by the call.
    bool quoted = true;
    EXPECT_EQ(settings_get_vstr("LONG", &vstr, &quoted), SETTINGS_OK);
    EXPECT_FALSE(quoted);
    // LONG has 20 characters, so the length goes to 20 although only "abcdefgh" is stored. A
    // caller can tell a cut value by comparing the length with the capacity.
    EXPECT_EQ(vstr.len, 20u);
    EXPECT_EQ(std::string(area, 8), "abcdefgh");
    EXPECT_EQ(std::string(area + 8, 8), "########");

    struct {
        const char *key;
        settings_err_t err;
    } cases[] = {{"LONG", SETTINGS_ERR_LENGTH}, {"SEVEN", SETTINGS_OK}, {"EIGHT", SETTINGS_ERR_LENGTH}};
    for (auto &c : cases) {
        SCOPED_TRACE(c.key);
        memset(area, '#', sizeof area);
        // The size of 8 includes the terminator: SEVEN needs 7 + 1 = 8 bytes and fits, EIGHT needs
        // 8 + 1 = 9 and is refused.
        EXPECT_EQ(settings_get_buf_terminated(c.key, area, 8, &quoted), c.err);
        EXPECT_EQ(std::string(area + 8, 8), "########");
        if (c.err == SETTINGS_OK) {
            EXPECT_STREQ(area, "1234567");
        }
    }
}

struct IntCase {
    const char *value;  // the text after "K = "
    settings_err_t err;
    hv_int_t result;
};

// A leading 0 selects octal, so 010 is 8 and 09 fails on its second digit. Numbers out of range
// are clamped: 2147483648 is one above INT32_MAX and yields INT32_MAX. Text that is too long is an
// error instead, even if it is all digits.
const IntCase int_cases[] = {
    {"42", SETTINGS_OK, 42},
    {"-7", SETTINGS_OK, -7},
    {"+5", SETTINGS_OK, 5},
    {"0x10", SETTINGS_OK, 16},
    {"0X1f", SETTINGS_OK, 31},
    {"010", SETTINGS_OK, 8},
    {"0", SETTINGS_OK, 0},
    {"12  # size", SETTINGS_OK, 12},
    {"2147483648", SETTINGS_OK, INT32_MAX},
    {"-99999999999", SETTINGS_OK, INT32_MIN},
    {"123456789012345", SETTINGS_OK, INT32_MAX},  // 15 characters still fit
    {"1234567890123456", SETTINGS_ERR_LENGTH, 0},
    {"abc", SETTINGS_ERR_BAD_VALUE, 0},
    {"12abc", SETTINGS_ERR_BAD_VALUE, 0},
    {"1 2", SETTINGS_ERR_BAD_VALUE, 0},
    {"0x", SETTINGS_ERR_BAD_VALUE, 0},
    {"09", SETTINGS_ERR_BAD_VALUE, 0},
    {"# nothing", SETTINGS_ERR_BAD_VALUE, 0},
    {"\"5\"", SETTINGS_ERR_BAD_VALUE, 0},
    {"\"\\U00110000\"", SETTINGS_ERR_UNICODE, 0},
};

TEST_F(Settings, IntegerReader) {
    for (const IntCase &c : int_cases) {
        SCOPED_TRACE(c.value);
        write_file(std::string("K = ") + c.value + "\n");
        // No case expects -12345, so the value shows whether the reader stored anything.
        hv_int_t v = -12345;
        console_out.clear();
        EXPECT_EQ(settings_get_int("K", &v), c.err);
        std::string out = console_out;
        EXPECT_EQ(v, c.err == SETTINGS_OK ? c.result : -12345);
        const char *line = c.err == SETTINGS_ERR_LENGTH    ? "Internal error"
                           : c.err == SETTINGS_ERR_UNICODE ? "Invalid unicode escape"
                                                           : "Invalid format";
        // A success prints nothing; a failure prints a line with the key and then a line with the
        // reason.
        EXPECT_EQ(out, c.err == SETTINGS_OK
                           ? std::string()
                           : std::string("An error occurred while retrieving 'K':\r\n") + line + "\r\n");
    }
}

// A bare word is refused here even though the scanner accepts it, and L fails because 10
// characters and a terminator exceed the 8-byte buffer. A missing key gives its code without a
// report.
TEST_F(Settings, StringReaderReportsWrongKindAndLength) {
    write_file("S = \"hello\"\nB = hello\nL = \"0123456789\"\n");
    char buf[8];
    console_out.clear();
    EXPECT_EQ(settings_get_str("S", buf, sizeof buf), SETTINGS_OK);
    EXPECT_STREQ(buf, "hello");
    EXPECT_EQ(settings_get_str("missing", buf, sizeof buf), SETTINGS_ERR_NOT_FOUND);
    EXPECT_EQ(console_out, "");

    console_out.clear();
    EXPECT_EQ(settings_get_str("B", buf, sizeof buf), SETTINGS_ERR_BAD_VALUE);
    EXPECT_EQ(settings_get_str("L", buf, sizeof buf), SETTINGS_ERR_LENGTH);
    EXPECT_EQ(console_out,
        "An error occurred while retrieving 'B':\r\nInvalid format\r\n"
        "An error occurred while retrieving 'L':\r\nInternal error\r\n");
}

TEST_F(Settings, TypedLookupYieldsObjects) {
    write_file(
        "T = true\nF = false\nQT = \"true\"\nOCT = 010\nHEX = 0x10\nE3 = 1e3\nNINF = -inf\nNAN = nan\n"
        "HALF = -0.5\nNZ = -0.0\nBIGT = True\nWORD = abc\nINFTY = infinity\nDIGITS = 12345678901234567890\n"
        "LONGWORD = 123456789012345678901234567890123456789012345678\nBADESC = \"\\U00110000\"\n"
        "INT = -3\nPLUSINF = +inf\n");
    console_out.clear();
    hv_obj_t o = HV_OBJ_NULL;

    EXPECT_EQ(settings_get_obj("T", &o), SETTINGS_OK);
    EXPECT_EQ(o, hv_const_true);
    EXPECT_EQ(settings_get_obj("F", &o), SETTINGS_OK);
    EXPECT_EQ(o, hv_const_false);
    // Quotes decide the type: bare true is the constant object, compared by identity, while "true"
    // in quotes becomes a string object.
    EXPECT_EQ(settings_get_obj("QT", &o), SETTINGS_OK);
    ASSERT_TRUE(hv_obj_is_type(o, &hv_type_str));
    const hv_obj_str_t *s = (const hv_obj_str_t *)o;
    EXPECT_EQ(std::string((const char *)s->data, s->len), "true");

    struct {
        const char *key;
        hv_int_t value;
    } ints[] = {{"OCT", 8}, {"HEX", 16}, {"INT", -3}};
    for (auto &c : ints) {
        SCOPED_TRACE(c.key);
        EXPECT_EQ(settings_get_obj(c.key, &o), SETTINGS_OK);
        ASSERT_TRUE(hv_obj_is_small_int(o));
        EXPECT_EQ(HV_OBJ_SMALL_INT_VALUE(o), c.value);
    }

    // DIGITS has 20 digits, too many for a small integer, and comes back as a float instead of
    // being clamped as settings_get_int would do.
    struct {
        const char *key;
        float value;
    } floats[] = {{"E3", 1000.0f}, {"NINF", -INFINITY}, {"PLUSINF", INFINITY}, {"HALF", -0.5f},
        {"DIGITS", 12345678901234567890.0f}};
    for (auto &c : floats) {
        SCOPED_TRACE(c.key);
        EXPECT_EQ(settings_get_obj(c.key, &o), SETTINGS_OK);
        ASSERT_TRUE(hv_obj_is_float(o));
        EXPECT_FLOAT_EQ(hv_obj_float_get(o), c.value);
    }
    EXPECT_EQ(settings_get_obj("NAN", &o), SETTINGS_OK);
    ASSERT_TRUE(hv_obj_is_float(o));
    // NaN is unequal to everything, itself included, so it can't go in the table above.
    EXPECT_TRUE(isnan(hv_obj_float_get(o)));
    EXPECT_EQ(settings_get_obj("NZ", &o), SETTINGS_OK);
    ASSERT_TRUE(hv_obj_is_float(o));
    // -0.0 compares equal to 0.0; only the sign bit shows that the minus was kept.
    EXPECT_TRUE(signbit(hv_obj_float_get(o)));

    // Near misses of accepted forms: True differs from true by case, infinity is refused though
    // inf is taken, and 48 digits are refused where 20 were accepted.
    for (const char *key : {"BIGT", "WORD", "INFTY", "LONGWORD"}) {
        SCOPED_TRACE(key);
        // Cleared for each key, so that an object left from an earlier lookup can't hide a store
        // made on failure.
        o = HV_OBJ_NULL;
        EXPECT_EQ(settings_get_obj(key, &o), SETTINGS_ERR_BAD_VALUE);
        EXPECT_EQ(o, HV_OBJ_NULL);
    }
    EXPECT_EQ(settings_get_obj("BADESC", &o), SETTINGS_ERR_UNICODE);
    EXPECT_EQ(settings_get_obj("missing", &o), SETTINGS_ERR_NOT_FOUND);
    // Unlike the integer and string readers, this one leaves reporting to its caller, even for bad
    // values.
    EXPECT_EQ(console_out, "");
}

}  // namespace
