// Float to text by formatting, reading back and adjusting.
//
// A candidate is an n-digit integer mantissa t (n = 6..9, 32-bit) with a decimal exponent; it is written,
// read back with the decimal reader and compared with the float as a float word stores it (two lowest
// mantissa bits cleared). The first candidate that reads back exactly wins; otherwise neighbouring mantissas
// are searched with a halving step, and for repr precision longer mantissas are tried up to 9 digits.
#include "py/formatfloat.h"

#include <assert.h>
#include <math.h>
#include <string.h>

#include "py/parsenum.h"

namespace {

uint32_t float_bits(hv_float_t f) {
    uint32_t b;
    memcpy(&b, &f, sizeof b);
    return b;
}

hv_float_t bits_float(uint32_t b) {
    hv_float_t f;
    memcpy(&f, &b, sizeof f);
    return f;
}

// The text the formatter builds is at most this long; larger caller buffers are used only up to it.
constexpr size_t WORK_BUF_SIZE = 128;

uint32_t pow10_u32(int n) {
    uint32_t p = 1;
    while (n-- > 0) {
        p *= 10;
    }
    return p;
}

// The text into the caller's buffer, cut to its size if the caller broke the minimum-size rule.
int copy_out(char *out, size_t out_size, const char *text, int len) {
    if ((size_t)len >= out_size) {
        len = out_size > 0 ? (int)out_size - 1 : 0;
    }
    if (out_size > 0) {
        memcpy(out, text, (size_t)len);
        out[len] = 0;
    }
    return len;
}

}  // namespace

int hv_format_mantissa(uint32_t mantissa, uint32_t mantissa_cap, char *buf, char *s, int num_digits, int max_exp_zeros,
    int trailing_zeros, int dec, int e, int mode_flags) {
    int mode = mode_flags & (FMT_MODE_E | FMT_MODE_G | FMT_MODE_F);
    // Rounding overflow: the mantissa gained a digit.
    if (mantissa != 0 && mantissa >= mantissa_cap) {
        if (mode == FMT_MODE_F) {
            ++num_digits;
            if (dec != 255) {
                ++dec;
            }
        } else {
            mantissa /= 10;
            ++e;
        }
    }
    bool has_point = false;
    if (mode == FMT_MODE_G && e != 0) {
        if (e > 0 && e < max_exp_zeros) {
            // The exponent becomes plain digits.
            dec += e;
            if (dec >= num_digits) {
                trailing_zeros = dec - (num_digits - 1);
            }
            e = 0;
        } else if (e >= -4 && e < 0) {
            // 0.000ddd: drop trailing zero digits of the mantissa that the leading zeros replace.
            for (int i = 0; i < -e && num_digits > 1 && mantissa % 10 == 0; ++i) {
                mantissa /= 10;
                --num_digits;
            }
            *s++ = '0';
            *s++ = '.';
            for (int i = 0; i < -e - 1; ++i) {
                *s++ = '0';
            }
            dec = 255;
            has_point = true;
            e = 0;
        }
    }
    if (dec == 255) {
        has_point = true;
    }
    // The digits, most significant first.
    char digits[12];
    for (int i = num_digits - 1; i >= 0; --i) {
        digits[i] = (char)('0' + mantissa % 10);
        mantissa /= 10;
    }
    for (int i = 0; i < num_digits; ++i) {
        *s++ = digits[i];
        if (i == dec && dec + 1 < num_digits) {
            *s++ = '.';
            has_point = true;
        }
    }
    // Trailing zeros, with the point where it falls among them.
    int to_point = (dec != 255 && !has_point) ? dec - (num_digits - 1) : -1;
    for (int i = 0; i < trailing_zeros; ++i) {
        if (to_point == 0) {
            *s++ = '.';
            has_point = true;
        }
        *s++ = '0';
        --to_point;
    }
    if (mode == FMT_MODE_G && has_point) {
        while (s[-1] == '0') {
            --s;
        }
        if (s[-1] == '.') {
            --s;
        }
    }
    if (mode != FMT_MODE_F && (e != 0 || mode == FMT_MODE_E)) {
        *s++ = (mode_flags & FMT_E_CASE) ? 'e' : 'E';
        if (e < 0) {
            *s++ = '-';
            e = -e;
        } else {
            *s++ = '+';
        }
        if (e > 99) {
            *s++ = (char)('0' + e / 100);
            e %= 100;
        }
        *s++ = (char)('0' + e / 10);
        *s++ = (char)('0' + e % 10);
    }
    *s = 0;
    return (int)(s - buf);
}

int hv_format_float(hv_float_t f, char *out_buf, size_t buf_size, char fmt, int prec, char sign) {
    assert(buf_size >= 19 && "float text buffer too small");
    size_t out_size = buf_size;
    char buf[WORK_BUF_SIZE];
    if (buf_size > WORK_BUF_SIZE) {
        buf_size = WORK_BUF_SIZE;
    }
    char *s = buf;
    bool is_nan = f != f;
    if (!is_nan && (float_bits(f) >> 31) != 0) {
        *s++ = '-';
        f = -f;
    } else if (sign != 0 && !is_nan) {
        *s++ = sign;
    }
    int R = (int)buf_size - (int)(s - buf);
    int case_bit = fmt & 0x20;
    int len;
    if (is_nan || isinf(f)) {
        const char *word = is_nan ? (case_bit ? "nan" : "NAN") : (case_bit ? "inf" : "INF");
        memcpy(s, word, 4);
        return copy_out(out_buf, out_size, buf, (int)(s - buf) + 3);
    }

    int mode;
    switch (fmt | 0x20) {
        case 'f':
            mode = FMT_MODE_F;
            break;
        case 'g':
            mode = FMT_MODE_G;
            break;
        default:
            mode = FMT_MODE_E;
            break;
    }

    int max_digits = R - 3;
    int Z;
    if (prec < 0) {
        prec = 6;
        Z = max_digits < 6 ? max_digits : 6;
    } else if (prec == HV_FLOAT_REPR_PREC) {
        prec = 9;
        Z = 16;
    } else {
        Z = max_digits < prec ? max_digits : prec;
    }

    // Decimal exponent of the leading digit.
    int e = 0;
    if (f != 0) {
        int bexp = (int)((float_bits(f) >> 23) & 0xFF) - 127;
        e = (int)((hv_float_t)bexp * 0.30103f);
        if (f >= 1) {
            while (hv_decimal_exp(1.0f, e + 1) <= f) {
                ++e;
            }
        } else {
            while (hv_decimal_exp(1.0f, e) > f) {
                --e;
            }
        }
    }

    int L, Zl = 0, H;
    if (mode == FMT_MODE_F && e > 0 && R < prec + e + 2) {
        // Does not fit as fixed point.
        mode = FMT_MODE_G;
        L = prec + 1;
        H = 7;
    } else if (mode == FMT_MODE_F) {
        int dp = prec < R - 3 ? prec : R - 3;
        if (e >= 0) {
            L = e + 1 + dp;
        } else if (dp <= 2 || e >= -2) {
            L = dp + 1;
        } else {
            Zl = (-e < dp ? -e : dp) - 2;
            L = dp - Zl;
        }
        H = 3;
    } else {
        L = mode == FMT_MODE_G ? (prec == 0 ? 1 : prec) : prec + 1;
        H = 7;
    }
    int X = 0;
    if (L > 9) {
        int surplus = L - 9;
        L = 9;
        X = R - L - H;
        if (X > surplus) {
            X = surplus;
        }
        if (X < 0) {
            X = 0;
        }
    }
    int mode_flags = mode | case_bit;

    uint32_t target_bits = float_bits(f) & ~3u;
    hv_float_t target = bits_float(target_bits);
    char *digits_start = s;

    // Writes candidate t with n digits and answers read-back minus target; *out_len gets the text length.
    auto attempt = [&](uint32_t t, int n, int Tz, int dec, int *out_len) -> hv_float_t {
        char *p = digits_start;
        if (dec == 255) {
            *p++ = '0';
            *p++ = '.';
            for (int i = 0; i < Zl; ++i) {
                *p++ = '0';
            }
        }
        *out_len = hv_format_mantissa(t, pow10_u32(n), buf, p, n, Z, Tz, dec, e, mode_flags);
        hv_float_t back = 0;
        hv_parse_float_internal(s, (size_t)(buf + *out_len - s), &back);
        back = bits_float(float_bits(back) & ~3u);
        return back - target;
    };

    int n = L < 6 ? L : 6;
    for (;;) {
        int Tz = L + X - n;
        int dec, k;
        if (f == 0) {
            dec = 0;
            k = 0;
        } else if (mode != FMT_MODE_F) {
            dec = 0;
            k = n - e - 1;
        } else if (e >= 0) {
            dec = e;
            k = n - e - 1;
        } else if (Zl == 0) {
            dec = 0;
            k = n - 1;
        } else {
            dec = 255;
            k = Zl + n;
        }
        // Keep the scaled value within single-precision accuracy: the last one or two digits come from
        // multiplying by 10 or 100.
        uint32_t multiplier = 1;
        if (n <= 6 || k <= 1) {
            multiplier = 1;
        } else if (n == 7 || k == 2) {
            multiplier = 10;
            k -= 1;
        } else {
            multiplier = 100;
            k -= 2;
        }
        uint32_t t = multiplier * (uint32_t)(hv_decimal_exp(f, k) + 0.5f);
        int text_len;
        hv_float_t d = attempt(t, n, Tz, dec, &text_len);
        if (d == 0) {
            len = text_len;
            break;
        }
        // Search around t.
        uint32_t step = n <= 6 ? 1 : (uint32_t)1 << (3 * n - 18);
        uint32_t best = t;
        hv_float_t bestd = d;
        bool exact = false;
        for (int round = 0; round < 12; ++round) {
            if (d < 0) {
                t += step;
            } else if (t >= step) {
                t -= step;
            } else {
                t = 0;
            }
            d = attempt(t, n, Tz, dec, &text_len);
            if (d == 0) {
                exact = true;
                break;
            }
            if (fabsf(d) < fabsf(bestd) || (fabsf(d) == fabsf(bestd) && t % 10 == 0)) {
                best = t;
                bestd = d;
            }
            if (step == 1) {
                break;
            }
            step /= 2;
        }
        if (exact) {
            len = text_len;
            break;
        }
        if (step == 1 && n < L) {
            ++n;
            continue;
        }
        if (t != best) {
            attempt(best, n, Tz, dec, &text_len);
        }
        len = text_len;
        break;
    }
    return copy_out(out_buf, out_size, buf, len);
}
