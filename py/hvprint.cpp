// The interpreter's printf and its padding and number printers, and the console sinks.
//
// hv_vprintf allocates nothing: numbers are built in a 16-byte stack buffer and compressed texts are expanded
// into stack buffers of exactly their expanded size. Padding is written in chunks from constant strings.
#include "py/hal.h"
#include "py/hvprint.h"

#include <string.h>

#include "py/objexcept.h"
#include "py/qstr.h"
#include "supervisor/shared/translate/translate.h"

namespace {

// Both sources cover one chunk with at least this many bytes, so a longer run of spaces or plain
// zeros goes out in pieces: 40 spaces take three calls, of 16, 16 and 8 bytes.
constexpr size_t PAD_CHUNK = 16;
const char pad_spaces[] = "                ";
// 16 zeros, then the patterns for zero padding with a separator: "0000_" (period 5) is entered at 12,
// "000," (period 4) at 17.
const char pad_common[] = "0000000000000000_000,00";
// The entry points below count on this exact layout: index 16 is the "_", 17 to 19 are zeros, 20
// is the "," and 21 and 22 are zeros. Changing either string means changing the offsets with it.
static_assert(sizeof(pad_spaces) - 1 == PAD_CHUNK && sizeof(pad_common) - 1 == 23, "padding sources");
constexpr size_t PAD_UNDERSCORE_AT = 12;
constexpr size_t PAD_COMMA_AT = 17;

// Writes `n` bytes of padding; answers n.
int write_pad(const hv_print_t *print, char fill, unsigned flags, int width, int n) {
    if (n <= 0) {
        return 0;
    }
    // The separator travels in the flags word itself, as a character code above the single-bit
    // flags.
    char sep = (char)((flags >> FMT_FLAG_SEP_SHIFT) & 0xFF);
    int left = n;
    if (fill == 0 || fill == ' ') {
        while (left > 0) {
            int chunk = left < (int)PAD_CHUNK ? left : (int)PAD_CHUNK;
            print->print_strn(print->data, pad_spaces, (size_t)chunk);
            left -= chunk;
        }
    } else if (fill == '0' && sep == 0) {
        while (left > 0) {
            int chunk = left < (int)PAD_CHUNK ? left : (int)PAD_CHUNK;
            print->print_strn(print->data, pad_common, (size_t)chunk);
            left -= chunk;
        }
    } else if (fill == '0' && (sep == ',' || sep == '_')) {
        int period = sep == ',' ? 4 : 5;
        const char *pattern = pad_common + (sep == ',' ? PAD_COMMA_AT : PAD_UNDERSCORE_AT);
        // The start is chosen so that the separators line up with those of the digits that follow.
        // For "," and a width of 9, 9 % 4 is 1, so the copy starts at index 19 and each period
        // reads "0,00"; four bytes of it before "1,234" give "0,001,234". The caller must not pass
        // a width that is a multiple of the period: the copy would then start on the separator and
        // run beyond the pattern's own bytes.
        const char *from = pattern + ((period - 1) - (width % period));
        while (left > 0) {
            // Each full chunk is one whole period, so every round can start from the same place
            // and the grouping carries on unbroken.
            int chunk = left < period ? left : period;
            print->print_strn(print->data, from, (size_t)chunk);
            left -= chunk;
        }
    } else {
        // Any other fill has no constant source, so it costs one sink call per byte.
        while (left-- > 0) {
            print->print_strn(print->data, &fill, 1);
        }
    }
    return n;
}

// Prints a machine integer for %d, %u, %x, %X, %p and %P.
int print_int(const hv_print_t *print, hv_uint_t x, bool is_signed, unsigned base, char base_char, unsigned flags,
    char fill, int width) {
    char sign = 0;
    if (is_signed) {
        if ((hv_int_t)x < 0) {
            sign = '-';
            // The negation is done on the unsigned type, so the most negative integer also gets
            // its right magnitude, which has no signed form.
            x = -x;
        } else if (flags & FMT_FLAG_SHOW_SIGN) {
            sign = '+';
        } else if (flags & FMT_FLAG_SPACE_SIGN) {
            sign = ' ';
        }
    }
    // Digits are stored from the end backwards, because division yields the lowest one first. No
    // terminator is needed, as the length is taken from the pointers. With 32-bit values and no
    // base below 10, the longest text is ten digits and a sign.
    char buf[16];
    char *b = buf + sizeof(buf);
    if (x == 0) {
        *--b = '0';
    } else {
        while (x != 0) {
            // Digits from 10 up count on from base_char: with base 16 and 'a', the remainder 15
            // becomes 'f'.
            unsigned c = x % base;
            x /= base;
            *--b = (char)(c >= 10 ? c - 10 + base_char : c + '0');
        }
    }
    int len = 0;
    if (sign != 0) {
        // With zero padding the sign has to come out before the zeros, and it uses up one column:
        // -5 in width 3 prints "-", then "5" in width 2, giving "-05". Otherwise the sign joins
        // the digits, so that spaces land in front of it.
        if (flags & FMT_FLAG_PAD_AFTER_SIGN) {
            len += hv_print_strn(print, &sign, 1, flags, fill, 1);
            width--;
        } else {
            *--b = sign;
        }
    }
    return len + hv_print_strn(print, b, size_t(buf + sizeof(buf) - b), flags, fill, width);
}

// Prints a compressed text through hv_print_strn, cut to `prec` bytes when prec >= 0.
int print_compressed(const hv_print_t *print, hv_rom_error_text_t msg, int prec, unsigned flags, char fill, int width) {
    // Rounded up to a multiple of 8, as the stack wants it.
    char buf[(decompress_length(msg) + 7) & ~7u];
    decompress(msg, buf);
    // The length comes from the message's own header rather than from a search for a terminator.
    // The text is expanded whole even when the precision cuts it, so the buffer must always hold
    // all of it.
    size_t len = msg->data;
    if (prec >= 0 && (size_t)prec < len) {
        len = (size_t)prec;
    }
    return hv_print_strn(print, buf, len, flags, fill, width);
}

}  // namespace

int hv_print_str(const hv_print_t *print, const char *str) {
    size_t len = strlen(str);
    // An empty string does not reach the sink at all.
    if (len > 0) {
        print->print_strn(print->data, str, len);
    }
    return (int)len;
}

// Pads one text to `width` and answers the bytes written, padding included. Text that is already
// as wide as the field is written whole, never cut. Most of the printers here end in this
// function, so the grouping of padded zeros is settled in this one place.
int hv_print_strn(const hv_print_t *print, const char *str, size_t len, unsigned flags, char fill, int width) {
    int pad = width - (int)len;
    char sep = (char)((flags >> FMT_FLAG_SEP_SHIFT) & 0xFF);
    if (pad > 0 && fill == '0' && (sep == ',' || sep == '_')) {
        int period = sep == ',' ? 4 : 5;
        // The field grows by one column in this case: "1,234" in width 8 would need the padding
        // ",00", so it becomes width 9 and "0,001,234". The answer can therefore be one more than
        // the width asked for.
        if (width % period == 0) {
            // The padding must not begin with a separator.
            pad++;
            width++;
        }
    }
    int left = 0, right = 0;
    if (pad > 0) {
        // Centring wins if both adjust flags are set, and an odd column goes to the right: a pad
        // of 5 becomes 2 and 3.
        if (flags & FMT_FLAG_CENTER_ADJUST) {
            left = pad / 2;
            right = pad - left;
        } else if (flags & FMT_FLAG_LEFT_ADJUST) {
            right = pad;
        } else {
            left = pad;
        }
    }
    // The full width is passed along with the pad count because the separator's position is worked
    // out from it.
    int total = write_pad(print, fill, flags, width, left);
    if (len > 0) {
        print->print_strn(print->data, str, len);
    }
    total += (int)len;
    total += write_pad(print, fill, flags, width, right);
    return total;
}

// Formats an integer object of any size in three steps: it builds the sign and base prefix, has
// hv_obj_int_formatted produce the digits, then lays out padding, sign, prefix and digits
// according to the precision and flags.
int hv_print_hv_int(
    const hv_print_t *print, hv_obj_t x, unsigned base, int base_char, unsigned flags, char fill, int width, int prec) {
    if (!hv_obj_is_small_int(x) && !hv_obj_is_type(x, &hv_type_int)) {
        x = hv_obj_new_small_int(hv_obj_get_int(x));
    }
    // For a right-adjusted field filled with zeros, precision and width ask for the same thing, so
    // the larger one becomes the width and the precision is dropped. Width 5 with precision 8
    // becomes width 8, and the precision layout further down is skipped.
    if (!(flags & (FMT_FLAG_LEFT_ADJUST | FMT_FLAG_CENTER_ADJUST)) && fill == '0') {
        if (prec > width) {
            width = prec;
        }
        prec = 0;
    }
    // Sized for the longest case: a sign, "0", a base letter and the terminator.
    char prefix_buf[4];
    char *pp = prefix_buf;
    // Only "+" or a space can enter the prefix; a minus sign comes from the formatter with the
    // digits.
    if (hv_obj_int_sign(x) >= 0) {
        if (flags & FMT_FLAG_SHOW_SIGN) {
            *pp++ = '+';
        } else if (flags & FMT_FLAG_SPACE_SIGN) {
            *pp++ = ' ';
        }
    }
    if (flags & FMT_FLAG_SHOW_PREFIX) {
        // The letter is counted from base_char so that its case follows the digits: 'a' + 1 is
        // 'b', 'a' + 14 is 'o', 'a' + 23 is 'x', and 'A' + 23 is 'X'.
        if (base == 2) {
            *pp++ = '0';
            *pp++ = (char)(base_char + 1);
        } else if (base == 8) {
            *pp++ = '0';
            if (flags & FMT_FLAG_OCTAL_LETTER) {
                *pp++ = (char)(base_char + 14);
            }
        } else if (base == 16) {
            *pp++ = '0';
            *pp++ = (char)(base_char + 23);
        }
    }
    *pp = 0;
    const char *prefix = prefix_buf;
    int prefix_len = (int)(pp - prefix_buf);
    char comma = (char)((flags >> FMT_FLAG_SEP_SHIFT) & 0xFF);
    // Zeros demanded by a precision go between the prefix and the digits, so the digits must be
    // formatted without the prefix. A precision of 0 or 1 adds no zeros and needs none of this.
    if (prec > 1) {
        flags |= FMT_FLAG_PAD_AFTER_SIGN;
    }

    // The formatter is given the addresses of the buffer and its size and may put a larger block
    // in their place; comparing `buf` with `stack_buf` at the end tells whether there is one to
    // free.
    char stack_buf[16];
    char *buf = stack_buf;
    size_t buf_size = sizeof(stack_buf);
    size_t fmt_size = 0;
    char sign = 0;
    const char *str;
    if (flags & FMT_FLAG_PAD_AFTER_SIGN) {
        // The padding goes between sign/prefix and digits, so the digits are formatted alone.
        str = hv_obj_int_formatted(&buf, &buf_size, &fmt_size, x, (int)base, nullptr, (char)base_char, comma);
        // The minus sign is taken off the digits, so that it can be written before the prefix and
        // the zeros.
        if (*str == '-') {
            sign = *str++;
            fmt_size--;
        }
    } else {
        str = hv_obj_int_formatted(&buf, &buf_size, &fmt_size, x, (int)base, prefix, (char)base_char, comma);
    }

    int len = 0;
    if (prec > 1) {
        int digits = (int)fmt_size;
        // Columns taken by the number itself; only what the width has beyond them is filled with
        // spaces. For -42 with precision 5 and width 8 this is 5 + 1 + 0 = 6, so two spaces, "-"
        // and "00042" are written.
        int field = (digits > prec ? digits : prec) + (sign != 0 ? 1 : 0) + prefix_len;
        int spaces_after = 0;
        if (width > field) {
            if (flags & FMT_FLAG_LEFT_ADJUST) {
                spaces_after = width - field;
            } else {
                len += hv_print_strn(print, "", 0, 0, ' ', width - field);
            }
        }
        if (sign != 0) {
            len += hv_print_strn(print, &sign, 1, 0, 0, 0);
        }
        len += hv_print_strn(print, prefix, (size_t)prefix_len, 0, 0, 0);
        // The left-adjust flag is removed here because it would put the precision's zeros after
        // the digits.
        len += hv_print_strn(print, str, fmt_size, flags & ~FMT_FLAG_LEFT_ADJUST, '0', prec);
        len += hv_print_strn(print, "", 0, 0, ' ', spaces_after);
    } else if (flags & FMT_FLAG_PAD_AFTER_SIGN) {
        // Sign and prefix are written first and taken off the width, and the digits are padded to
        // the rest: 255 in base 16 with prefix, fill '0' and width 6 gives "0x", then "00ff".
        if (sign != 0) {
            len += hv_print_strn(print, &sign, 1, 0, 0, 0);
            width--;
        }
        len += hv_print_strn(print, prefix, (size_t)prefix_len, 0, 0, 0);
        width -= prefix_len;
        len += hv_print_strn(print, str, fmt_size, flags, fill, width);
    } else {
        len += hv_print_strn(print, str, fmt_size, flags, fill, width);
    }
    if (buf != stack_buf) {
        m_del(char, buf, buf_size);
    }
    return len;
}

int hv_print_float(const hv_print_t *print, hv_float_t f, char fmt, unsigned flags, char fill, int width, int prec) {
    // The formatter is told of three bytes fewer than there are, which keeps room for the ".0" and
    // "%" that may be appended below.
    char buf[33];
    char sign = 0;
    if (flags & FMT_FLAG_SHOW_SIGN) {
        sign = '+';
    } else if (flags & FMT_FLAG_SPACE_SIGN) {
        sign = ' ';
    }
    int len = hv_format_float(f, buf, sizeof(buf) - 3, fmt, prec, sign);
    if (len < 0) {
        len = 0;
    }
    // Adds ".0" to a bare whole number, so "1" becomes "1.0". Text with an exponent is left alone,
    // and the 'n' test keeps "inf" and "nan" as they are.
    if ((flags & FMT_FLAG_ALWAYS_DECIMAL) && strchr(buf, '.') == nullptr && strchr(buf, 'e') == nullptr
        && strchr(buf, 'n') == nullptr) {
        buf[len++] = '.';
        buf[len++] = '0';
        buf[len] = 0;
    }
    if (flags & FMT_FLAG_ADD_PERCENT) {
        buf[len++] = '%';
        buf[len] = 0;
    }
    const char *s = buf;
    int written = 0;
    // The characters '-', '+' and ' ' all come before '0' in ASCII, so this finds a leading sign.
    // It is written ahead of the padding: -1.5 in width 6 with fill '0' gives "-001.5".
    if ((flags & FMT_FLAG_PAD_AFTER_SIGN) && len > 0 && buf[0] < '0') {
        written += hv_print_strn(print, buf, 1, 0, 0, 1);
        s++;
        len--;
        width--;
    }
    return written + hv_print_strn(print, s, (size_t)len, flags, fill, width);
}

int hv_printf(const hv_print_t *print, const char *fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    int ret = hv_vprintf(print, fmt, ap);
    va_end(ap);
    return ret;
}

// Alternates between literal text and directives until the format ends, and answers the number of
// bytes handed to the sink. Each run of literal text goes out in a single call.
int hv_vprintf(const hv_print_t *print, const char *fmt, va_list args) {
    int chrs = 0;
    for (;;) {
        const char *f = fmt;
        while (*f != 0 && *f != '%') {
            ++f;
        }
        if (f > fmt) {
            print->print_strn(print->data, fmt, size_t(f - fmt));
            chrs += (int)(f - fmt);
            fmt = f;
        }
        if (*fmt == 0) {
            break;
        }
        ++fmt;  // the '%'

        unsigned flags = 0;
        char fill = ' ';
        // Flags may come in any order and may repeat. A "0" counts as a flag only here; once the
        // width has begun it is an ordinary digit.
        for (;; ++fmt) {
            if (*fmt == '-') {
                flags |= FMT_FLAG_LEFT_ADJUST;
            } else if (*fmt == '+') {
                flags |= FMT_FLAG_SHOW_SIGN;
            } else if (*fmt == ' ') {
                flags |= FMT_FLAG_SPACE_SIGN;
            } else if (*fmt == '0') {
                flags |= FMT_FLAG_PAD_AFTER_SIGN;
                fill = '0';
            } else {
                break;
            }
        }
        int width = 0;
        while ('0' <= *fmt && *fmt <= '9') {
            width = width * 10 + (*fmt++ - '0');
        }
        // -1 stands for no precision given, which differs from 0: "%.0s" prints nothing, while
        // "%s" prints the whole string.
        int prec = -1;
        if (*fmt == '.') {
            ++fmt;
            if (*fmt == '*') {
                ++fmt;
                prec = va_arg(args, int);
                // A negative ".*" argument counts as 0 here, whereas standard C treats it as if no
                // precision were given.
                if (prec < 0) {
                    prec = 0;
                }
            } else {
                prec = 0;
                while ('0' <= *fmt && *fmt <= '9') {
                    prec = prec * 10 + (*fmt++ - '0');
                }
            }
        }
        // The letter does not change which type is read from the arguments, so "%ld" still takes
        // an int and relies on long having the same size.
        if (*fmt == 'l') {
            ++fmt;
        }
        // A format that ends in the middle of a directive ends the output; the unfinished
        // directive prints nothing.
        if (*fmt == 0) {
            break;
        }
        switch (*fmt) {
            case '%':
                print->print_strn(print->data, "%", 1);
                chrs += 1;
                break;
            case 'c': {
                char c = (char)va_arg(args, int);
                chrs += hv_print_strn(print, &c, 1, flags, fill, width);
                break;
            }
            case 'b':
                // Takes an int as a truth value and prints it as a word; this is not the binary
                // conversion that newer C standards give to this letter.
                if (va_arg(args, int)) {
                    chrs += hv_print_strn(print, "true", 4, flags, fill, width);
                } else {
                    chrs += hv_print_strn(print, "false", 5, flags, fill, width);
                }
                break;
            case 's': {
                const char *s = va_arg(args, const char *);
                if (s == nullptr) {
                    // The placeholder is printed whole or not at all: a precision of 3 does not
                    // shorten it, but a precision of 0 suppresses it.
                    if (prec != 0) {
                        chrs += hv_print_strn(print, "(null)", 6, flags, fill, width);
                    }
                    break;
                }
                // With a precision, no more than that many bytes are examined, so "%.*s" can print
                // a piece of text that has no terminator.
                size_t len = prec >= 0 ? strnlen(s, (size_t)prec) : strlen(s);
                chrs += hv_print_strn(print, s, len, flags, fill, width);
                break;
            }
            case 'q': {
                qstr q = va_arg(args, qstr);
                size_t len;
                const char *s = (const char *)qstr_data(q, &len);
                if (prec >= 0 && (size_t)prec < len) {
                    len = (size_t)prec;
                }
                chrs += hv_print_strn(print, s, len, flags, fill, width);
                break;
            }
            case 'S': {
                hv_rom_error_text_t msg = va_arg(args, hv_rom_error_text_t);
                chrs += print_compressed(print, msg, prec, flags, fill, width);
                break;
            }
            case 'd':
                // The precision is parsed but not passed on for the integer directives, so "%.3d"
                // prints the same as "%d".
                chrs += print_int(print, va_arg(args, int), true, 10, 'a', flags, fill, width);
                break;
            case 'u':
                chrs += print_int(print, va_arg(args, unsigned), false, 10, 'a', flags, fill, width);
                break;
            case 'x':
                chrs += print_int(print, va_arg(args, unsigned), false, 16, 'a', flags, fill, width);
                break;
            case 'X':
                chrs += print_int(print, va_arg(args, unsigned), false, 16, 'A', flags, fill, width);
                break;
            case 'p':
            case 'P': {
                // "0x" as it is; the width applies to the digits.
                hv_uint_t p = (hv_uint_t)va_arg(args, void *);
                print->print_strn(print->data, "0x", 2);
                chrs += 2;
                chrs += print_int(print, p, false, 16, *fmt == 'p' ? 'a' : 'A', flags, fill, width);
                break;
            }
            case 'e':
            case 'E':
            case 'f':
            case 'F':
            case 'g':
            case 'G': {
                // A float passed through "..." arrives promoted to double, so it must be read as
                // one and then narrowed.
                double d = va_arg(args, double);
                chrs += hv_print_float(print, (hv_float_t)d, *fmt, flags, fill, width, prec);
                break;
            }
            // No argument is taken for an unknown letter, so the next directive would read the one
            // meant for this.
            default:
                // Not a directive of this printf: the formats of the system use none.
                break;
        }
        ++fmt;
    }
    return chrs;
}

int hv_cprintf(const hv_print_t *print, hv_rom_error_text_t compressed_fmt, ...) {
    va_list ap;
    va_start(ap, compressed_fmt);
    int ret = hv_vcprintf(print, compressed_fmt, ap);
    va_end(ap);
    return ret;
}

int hv_vcprintf(const hv_print_t *print, hv_rom_error_text_t compressed_fmt, va_list args) {
    // The expanded format lives on the stack for the whole call, so a long message costs that much
    // stack on top of what the directives use.
    char fmt[decompress_length(compressed_fmt)];
    decompress(compressed_fmt, fmt);
    return hv_vprintf(print, fmt, args);
}

// ---- Console sinks ----

void hv_hal_stdout_tx_str(const char *str) { hv_hal_stdout_tx_strn(str, strlen(str)); }

// Splits the text at each line feed that has no "\r" before it. For "a\nb\r\nc" the sink receives
// "a", "\r" and "\nb\r\nc"; the existing pair passes through unchanged.
void hv_print_strn_cooked(const hv_print_t *print, const char *str, size_t len) {
    const char *run = str;
    const char *end = str + len;
    bool last_cr = false;
    for (const char *p = str; p < end; ++p) {
        if (*p == '\n' && !last_cr) {
            if (p > run) {
                print->print_strn(print->data, run, size_t(p - run));
            }
            print->print_strn(print->data, "\r", 1);
            run = p;  // the line feed starts the next run
        }
        // Updated after the test, so that the test sees the byte before the current one.
        last_cr = *p == '\r';
    }
    if (end > run) {
        print->print_strn(print->data, run, size_t(end - run));
    }
}

namespace {
void stdout_tx_strn(void *env, const char *str, size_t len) {
    (void)env;
    hv_hal_stdout_tx_strn(str, len);
}
// The cooked writer needs a sink that does no conversion of its own. Using hv_plat_print in its
// place would never end, because that sink's writer calls the cooked writer again.
const hv_print_t stdout_raw_print = {nullptr, stdout_tx_strn};
}  // namespace

void hv_hal_stdout_tx_strn_cooked(const char *str, size_t len) { hv_print_strn_cooked(&stdout_raw_print, str, len); }

void plat_print_strn(void *env, const char *str, size_t len) {
    (void)env;
    hv_hal_stdout_tx_strn_cooked(str, len);
}

// Counts answered by the printers are of bytes given to this sink, so the "\r" it adds before a
// line feed is not included in them.
const hv_print_t hv_plat_print = {nullptr, plat_print_strn};

// hv_sys_stdout_print writes through the stream protocol of sys.stdout; it is defined with the standard
// streams (py/stream_stdio.cpp).
