// Arbitrary-precision integer arithmetic on 16-bit digits (see py/mpz.h for the invariants).
//
// The magnitude routines (mpn_*) work on plain digit arrays and answer the length of their result with the
// top zero digits removed; the mpz_* functions around them handle signs, allocation and aliasing.
#include "py/mpz.h"

#include <assert.h>
#include <string.h>

#include "py/misc.h"
#include "py/hal.h"

namespace {

constexpr mpz_dbl_dig_t DIG_BASE = (mpz_dbl_dig_t)1 << MPZ_DIG_SIZE;

// ---- Magnitudes ----

size_t mpn_trim(const mpz_dig_t *d, size_t len) {
    while (len > 0 && d[len - 1] == 0) {
        --len;
    }
    return len;
}

int mpn_cmp(const mpz_dig_t *a, size_t alen, const mpz_dig_t *b, size_t blen) {
    if (alen != blen) {
        return alen < blen ? -1 : 1;
    }
    for (size_t i = alen; i-- > 0;) {
        if (a[i] != b[i]) {
            return a[i] < b[i] ? -1 : 1;
        }
    }
    return 0;
}

// Two adjacent digits as one 32-bit word, the lower digit in the low half, for the loops that take two digits
// per step. Digit arrays are only 2-byte aligned (a buffer on the stack), so the words go through memcpy.
static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "two digits load as one little-endian word");
inline uint32_t load2(const mpz_dig_t *d) {
    uint32_t w;
    memcpy(&w, d, sizeof w);
    return w;
}
inline void store2(mpz_dig_t *d, uint32_t w) { memcpy(d, &w, sizeof w); }

// dst = a + b with alen >= blen; dst has room for alen + 1 digits and may be a or b.
size_t mpn_add(mpz_dig_t *dst, const mpz_dig_t *a, size_t alen, const mpz_dig_t *b, size_t blen) {
    uint32_t carry = 0;  // 0 or 1
    size_t i = 0;
    for (; i + 2 <= blen; i += 2) {
        uint32_t sum;
        bool out = __builtin_add_overflow(load2(a + i), load2(b + i), &sum);
        out |= __builtin_add_overflow(sum, carry, &sum);
        store2(dst + i, sum);
        carry = out;
    }
    for (; i < blen; ++i) {
        carry += (uint32_t)a[i] + b[i];
        dst[i] = (mpz_dig_t)carry;
        carry >>= MPZ_DIG_SIZE;
    }
    for (; carry != 0 && i < alen; ++i) {
        carry += a[i];
        dst[i] = (mpz_dig_t)carry;
        carry >>= MPZ_DIG_SIZE;
    }
    if (dst != a) {
        memcpy(dst + i, a + i, (alen - i) * sizeof(mpz_dig_t));
    }
    dst[alen] = (mpz_dig_t)(i < alen ? 0 : carry);
    return mpn_trim(dst, alen + 1);
}

// d = d + 1 in place; d has room for len + 1 digits.
size_t mpn_add_one(mpz_dig_t *d, size_t len) {
    for (size_t i = 0; i < len; ++i) {
        if (++d[i] != 0) {
            return len;
        }
    }
    d[len] = 1;
    return len + 1;
}

// dst = a - b with a >= b in magnitude; dst has room for alen digits and may be a or b.
size_t mpn_sub(mpz_dig_t *dst, const mpz_dig_t *a, size_t alen, const mpz_dig_t *b, size_t blen) {
    uint32_t taken = 0;  // 0 or 1: borrowed from the next step
    size_t i = 0;
    for (; i + 2 <= blen; i += 2) {
        uint32_t diff;
        bool out = __builtin_sub_overflow(load2(a + i), load2(b + i), &diff);
        out |= __builtin_sub_overflow(diff, taken, &diff);
        store2(dst + i, diff);
        taken = out;
    }
    int32_t borrow = -(int32_t)taken;  // 0 or -1 between steps
    for (; i < blen; ++i) {
        borrow += (int32_t)a[i] - (int32_t)b[i];
        dst[i] = (mpz_dig_t)borrow;
        borrow >>= MPZ_DIG_SIZE;
    }
    for (; borrow != 0 && i < alen; ++i) {
        borrow += a[i];
        dst[i] = (mpz_dig_t)borrow;
        borrow >>= MPZ_DIG_SIZE;
    }
    if (dst != a) {
        memcpy(dst + i, a + i, (alen - i) * sizeof(mpz_dig_t));
    }
    return mpn_trim(dst, alen);
}

// dst = src << shift; dst has room for len + shift / 16 + 1 digits and may be src.
size_t mpn_shl(mpz_dig_t *dst, const mpz_dig_t *src, size_t len, hv_uint_t shift) {
    size_t dig_shift = shift / MPZ_DIG_SIZE;
    unsigned bit_shift = shift % MPZ_DIG_SIZE;
    // From the top so that dst may alias src.
    dst[len + dig_shift] = 0;
    for (size_t i = len; i-- > 0;) {
        mpz_dbl_dig_t v = (mpz_dbl_dig_t)src[i] << bit_shift;
        dst[i + dig_shift + 1] |= (mpz_dig_t)(v >> MPZ_DIG_SIZE);
        dst[i + dig_shift] = (mpz_dig_t)v;
    }
    memset(dst, 0, dig_shift * sizeof(mpz_dig_t));
    return mpn_trim(dst, len + dig_shift + 1);
}

// dst = src >> shift (magnitude, truncating); dst has room for len digits and may be src. Sets *lost when a
// 1-bit was shifted out.
size_t mpn_shr(mpz_dig_t *dst, const mpz_dig_t *src, size_t len, hv_uint_t shift, bool *lost) {
    size_t dig_shift = shift / MPZ_DIG_SIZE;
    unsigned bit_shift = shift % MPZ_DIG_SIZE;
    *lost = false;
    if (dig_shift >= len) {
        *lost = len > 0;
        return 0;
    }
    for (size_t i = 0; i < dig_shift; ++i) {
        if (src[i] != 0) {
            *lost = true;
            break;
        }
    }
    if (bit_shift != 0 && (src[dig_shift] & ((1u << bit_shift) - 1)) != 0) {
        *lost = true;
    }
    size_t n = len - dig_shift;
    for (size_t i = 0; i < n; ++i) {
        mpz_dbl_dig_t v = src[i + dig_shift];
        if (i + dig_shift + 1 < len) {
            v |= (mpz_dbl_dig_t)src[i + dig_shift + 1] << MPZ_DIG_SIZE;
        }
        dst[i] = (mpz_dig_t)(v >> bit_shift);
    }
    return mpn_trim(dst, n);
}

// dst = a * m for a multiplier of one or two digits (m below 2^32, mlen its digits), two digits of a per step;
// dst has room for alen + mlen digits and is not a.
size_t mpn_mul_short(mpz_dig_t *dst, const mpz_dig_t *a, size_t alen, uint32_t m, size_t mlen) {
    uint64_t carry = 0;
    size_t i = 0;
    for (; i + 2 <= alen; i += 2) {
        carry += (uint64_t)m * load2(a + i);  // at most (2^32-1)^2 + 2^32-1 < 2^64
        store2(dst + i, (uint32_t)carry);
        carry >>= 32;
    }
    if (i < alen) {
        carry += (uint64_t)m * a[i];
        dst[i++] = (mpz_dig_t)carry;
        carry >>= MPZ_DIG_SIZE;
    }
    for (size_t k = 0; k < mlen; ++k) {
        dst[i + k] = (mpz_dig_t)carry;
        carry >>= MPZ_DIG_SIZE;
    }
    return mpn_trim(dst, alen + mlen);
}

// dst = a * b, schoolbook, rows of two digits of the shorter operand; dst holds alen + blen digits and is
// neither a nor b.
size_t mpn_mul(mpz_dig_t *dst, const mpz_dig_t *a, size_t alen, const mpz_dig_t *b, size_t blen) {
    if (alen > blen) {
        // Rows by the shorter operand: a long number times a short one is a few long rows, not many short ones.
        const mpz_dig_t *t = a;
        a = b;
        b = t;
        size_t tl = alen;
        alen = blen;
        blen = tl;
    }
    if (alen <= 2) {
        size_t len = mpn_mul_short(dst, b, blen, alen == 2 ? load2(a) : a[0], alen);
        hv_hal_check_point();
        return len;
    }
    memset(dst, 0, (alen + blen) * sizeof(mpz_dig_t));
    for (size_t i = 0; i < alen; i += 2) {
        // The row's multiplier: two digits, or the last one alone.
        uint32_t m = i + 1 < alen ? load2(a + i) : a[i];
        size_t mlen = i + 1 < alen ? 2 : 1;
        if (m != 0) {
            uint64_t carry = 0;
            mpz_dig_t *d = dst + i;
            for (size_t j = 0; j < blen; ++j) {
                carry += (uint64_t)m * b[j] + d[j];  // stays below 2^49: the carry out is below 2^33
                d[j] = (mpz_dig_t)carry;
                carry >>= MPZ_DIG_SIZE;
            }
            // The row's top digits, not yet written by the rows before: the sum so far fits i + blen + mlen digits.
            for (size_t k = 0; k < mlen; ++k) {
                carry += d[blen + k];
                d[blen + k] = (mpz_dig_t)carry;
                carry >>= MPZ_DIG_SIZE;
            }
        }
        // Long products keep USB and displays serviced between rows.
        hv_hal_check_point();
    }
    return mpn_trim(dst, alen + blen);
}

// dst = a * m + add (one digit each); dst has room for alen + 1 digits and may be a.
size_t mpn_mul_dig_add(mpz_dig_t *dst, const mpz_dig_t *a, size_t alen, mpz_dig_t m, mpz_dig_t add) {
    mpz_dbl_dig_t carry = add;
    for (size_t i = 0; i < alen; ++i) {
        carry += (mpz_dbl_dig_t)a[i] * m;
        dst[i] = (mpz_dig_t)carry;
        carry >>= MPZ_DIG_SIZE;
    }
    dst[alen] = (mpz_dig_t)carry;
    return mpn_trim(dst, alen + 1);
}

// a = a / d (one digit), answers the remainder; *alen is updated.
mpz_dig_t mpn_div_dig(mpz_dig_t *a, size_t *alen, mpz_dig_t d) {
    mpz_dbl_dig_t rem = 0;
    for (size_t i = *alen; i-- > 0;) {
        rem = (rem << MPZ_DIG_SIZE) | a[i];
        a[i] = (mpz_dig_t)(rem / d);
        rem %= d;
    }
    *alen = mpn_trim(a, *alen);
    return (mpz_dig_t)rem;
}

// Digit i of v shifted left by `shift` (below 16) as a whole number, with the bits that come up from the
// digit below.
inline uint32_t shifted_digit(const mpz_dig_t *v, size_t i, unsigned shift) {
    uint32_t below = i > 0 ? (uint32_t)v[i - 1] >> (MPZ_DIG_SIZE - shift) : 0;
    return (((uint32_t)v[i] << shift) | below) & MPZ_DIG_MASK;
}

// Long division of magnitudes: the dividend `a` (ulen digits) by v (vlen >= 2 digits, a >= v), with u (room
// for ulen + 1 digits) as the working remainder. On return q holds ulen - vlen + 1 quotient digits (trimmed
// length in *qlen) and u the remainder, of length *ulen_out; with `keep_normalised` the remainder is left
// shifted as the divisor was normalised (its length says only whether it is zero). The divisor is normalised
// as it is read, so v is left as it is.
void mpn_divmod(mpz_dig_t *u, const mpz_dig_t *a, size_t ulen, const mpz_dig_t *v, size_t vlen, mpz_dig_t *q,
    size_t *qlen, size_t *ulen_out, bool keep_normalised) {
    // Normalise: both shifted until the divisor's top digit has its top bit set; the dividend on its way into u.
    unsigned shift = 0;
    for (mpz_dig_t top = v[vlen - 1]; (top & 0x8000) == 0; top = mpz_dig_t(top << 1)) {
        ++shift;
    }
    if (shift == 0) {
        memcpy(u, a, ulen * sizeof(mpz_dig_t));
        u[ulen] = 0;
    } else {
        uint32_t up = 0;  // the bits shifted out of the digits below
        size_t i = 0;
        for (; i + 2 <= ulen; i += 2) {
            uint32_t w = load2(a + i);
            store2(u + i, (w << shift) | up);
            up = w >> (32 - shift);
        }
        for (; i < ulen; ++i) {
            uint32_t w = a[i];
            u[i] = mpz_dig_t((w << shift) | up);
            up = w >> (MPZ_DIG_SIZE - shift);
        }
        u[ulen] = (mpz_dig_t)up;
    }

    mpz_dbl_dig_t vtop = shifted_digit(v, vlen - 1, shift);
    mpz_dbl_dig_t vnext = shifted_digit(v, vlen - 2, shift);
    size_t m = ulen - vlen;
    for (size_t j = m + 1; j-- > 0;) {
        // Estimate the digit from the top two remainder digits, refined with the divisor's next digit; the
        // estimate is then at most one too large.
        mpz_dbl_dig_t num = ((mpz_dbl_dig_t)u[j + vlen] << MPZ_DIG_SIZE) | u[j + vlen - 1];
        mpz_dbl_dig_t qhat = num / vtop;
        mpz_dbl_dig_t rhat = num % vtop;
        while (qhat >= DIG_BASE || (uint64_t)qhat * vnext > (((uint64_t)rhat << MPZ_DIG_SIZE) | u[j + vlen - 2])) {
            --qhat;
            rhat += vtop;
            if (rhat >= DIG_BASE) {
                break;
            }
        }
        // u[j .. j + vlen] -= qhat * v, two digits per step. One bit is borrowed between steps; the product's
        // carry stays below 2^17.
        uint32_t taken = 0;  // 0 or 1: borrowed from the next step
        uint64_t carry = 0;
        mpz_dig_t *uj = u + j;
        uint32_t up = 0;  // the divisor's bits shifted up from the digits below
        size_t i = 0;
        for (; i + 2 <= vlen; i += 2) {
            uint32_t w = load2(v + i);
            uint32_t vw = (w << shift) | up;
            up = (w >> MPZ_DIG_SIZE) >> (MPZ_DIG_SIZE - shift);
            carry += (uint64_t)qhat * vw;
            uint32_t diff;
            bool out = __builtin_sub_overflow(load2(uj + i), (uint32_t)carry, &diff);
            out |= __builtin_sub_overflow(diff, taken, &diff);
            carry >>= 32;
            store2(uj + i, diff);
            taken = out;
        }
        int64_t borrow = -(int64_t)taken;
        if (i < vlen) {
            carry += (uint64_t)qhat * ((((uint32_t)v[i] << shift) | up) & MPZ_DIG_MASK);
            borrow += (int64_t)uj[i] - (int64_t)(carry & MPZ_DIG_MASK);
            carry >>= MPZ_DIG_SIZE;
            uj[i] = (mpz_dig_t)borrow;
            borrow >>= MPZ_DIG_SIZE;
        }
        borrow += (int64_t)uj[vlen] - (int64_t)carry;
        uj[vlen] = (mpz_dig_t)borrow;
        borrow >>= MPZ_DIG_SIZE;
        if (borrow < 0) {
            // The estimate was one too large: add the divisor back.
            --qhat;
            mpz_dbl_dig_t c = 0;
            for (size_t k = 0; k < vlen; ++k) {
                c += (mpz_dbl_dig_t)uj[k] + shifted_digit(v, k, shift);
                uj[k] = (mpz_dig_t)c;
                c >>= MPZ_DIG_SIZE;
            }
            uj[vlen] = (mpz_dig_t)(uj[vlen] + c);
        }
        q[j] = (mpz_dig_t)qhat;
    }
    *qlen = mpn_trim(q, m + 1);

    // Shift the remainder back; u[vlen] is zero after the division.
    if (shift != 0 && !keep_normalised) {
        size_t i = 0;
        for (; i + 2 <= vlen; i += 2) {
            store2(u + i, (load2(u + i) >> shift) | ((uint32_t)u[i + 2] << (32 - shift)));
        }
        for (; i < vlen; ++i) {
            u[i] = mpz_dig_t((u[i] >> shift) | ((uint32_t)u[i + 1] << (MPZ_DIG_SIZE - shift)));
        }
    }
    *ulen_out = mpn_trim(u, vlen);
}

// ---- Storage ----

mpz_dig_t *dig_new(size_t n) { return (mpz_dig_t *)m_malloc_without_collect(m_array_size(sizeof(mpz_dig_t), n)); }

// Makes room for `need` digits (at least 2), keeping the digits in use.
void mpz_need_dig(mpz_t *z, size_t need) {
    if (need < 2) {
        need = 2;
    }
    if (z->dig == nullptr || z->alloc < need) {
        assert(!z->fixed_dig && "a fixed mpz cannot grow");
        mpz_dig_t *d = dig_new(need);
        if (z->dig != nullptr) {
            memcpy(d, z->dig, z->len * sizeof(mpz_dig_t));
            m_free(z->dig);
        }
        z->dig = d;
        z->alloc = need;
    }
}

// Storage for a result that must not overlap the operands: a fresh array when `z` is one of them.

void mpz_take_digits(mpz_t *dest, mpz_dig_t *dig, size_t alloc) {
    assert(!dest->fixed_dig);
    if (dest->dig != nullptr) {
        m_free(dest->dig);
    }
    dest->dig = dig;
    dest->alloc = alloc;
}

// Sign of the infinite two's-complement digit i of z (on-the-fly conversion for negative values).
struct twos_reader_t {
    const mpz_t *z;
    mpz_dbl_dig_t carry;
    mpz_dig_t next(size_t i) {
        mpz_dig_t d = i < z->len ? z->dig[i] : 0;
        if (!z->neg) {
            return d;
        }
        carry += (mpz_dig_t)~d;
        mpz_dig_t r = (mpz_dig_t)carry;
        carry >>= MPZ_DIG_SIZE;
        return r;
    }
};

enum class bitop_t { AND, OR, XOR };

void mpz_bitop(mpz_t *dest, const mpz_t *lhs, const mpz_t *rhs, bitop_t op) {
    bool neg;
    switch (op) {
        case bitop_t::AND:
            neg = lhs->neg && rhs->neg;
            break;
        case bitop_t::OR:
            neg = lhs->neg || rhs->neg;
            break;
        default:
            neg = lhs->neg != rhs->neg;
            break;
    }
    size_t n = (lhs->len > rhs->len ? lhs->len : rhs->len) + 1;
    mpz_dig_t *r = dig_new(n < 2 ? 2 : n);
    twos_reader_t a{lhs, 1}, b{rhs, 1};
    mpz_dbl_dig_t back_carry = 1;
    for (size_t i = 0; i < n; ++i) {
        mpz_dig_t x = a.next(i), y = b.next(i), v;
        switch (op) {
            case bitop_t::AND:
                v = x & y;
                break;
            case bitop_t::OR:
                v = x | y;
                break;
            default:
                v = x ^ y;
                break;
        }
        if (neg) {
            // Back from two's complement to a magnitude: invert and add one.
            back_carry += (mpz_dig_t)~v;
            v = (mpz_dig_t)back_carry;
            back_carry >>= MPZ_DIG_SIZE;
        }
        r[i] = v;
    }
    if (dest->fixed_dig) {
        assert(dest->alloc >= n);
        memcpy(dest->dig, r, n * sizeof(mpz_dig_t));
        m_free(r);
    } else {
        mpz_take_digits(dest, r, n < 2 ? 2 : n);
    }
    dest->len = mpn_trim(dest->dig, n);
    dest->neg = neg && dest->len > 0;
}

}  // namespace

// ---- Initialisation ----

void mpz_init_zero(mpz_t *z) {
    z->neg = 0;
    z->fixed_dig = 0;
    z->alloc = 0;
    z->len = 0;
    z->dig = nullptr;
}

void mpz_init_from_int(mpz_t *z, hv_int_t val) {
    mpz_init_zero(z);
    mpz_set_from_int(z, val);
}

void mpz_init_fixed_from_int(mpz_t *z, mpz_dig_t *dig, size_t dig_alloc, hv_int_t val) {
    z->neg = 0;
    z->fixed_dig = 1;
    z->alloc = dig_alloc;
    z->len = 0;
    z->dig = dig;
    mpz_set_from_int(z, val);
}

void mpz_deinit(mpz_t *z) {
    if (z != nullptr && !z->fixed_dig && z->dig != nullptr) {
        m_free(z->dig);
        z->dig = nullptr;
        z->alloc = 0;
    }
}

void mpz_set(mpz_t *dest, const mpz_t *src) {
    if (dest == src) {
        return;
    }
    mpz_need_dig(dest, src->len);
    dest->len = src->len;
    dest->neg = src->neg;
    memcpy(dest->dig, src->dig, src->len * sizeof(mpz_dig_t));
}

void mpz_set_from_int(mpz_t *z, hv_int_t val) { mpz_set_from_ll(z, val, true); }

void mpz_set_from_ll(mpz_t *z, long long val, bool is_signed) {
    unsigned long long u;
    if (is_signed && val < 0) {
        u = 0ull - (unsigned long long)val;
        z->neg = 1;
    } else {
        u = (unsigned long long)val;
        z->neg = 0;
    }
    size_t n = 0;
    for (unsigned long long t = u; t != 0; t >>= MPZ_DIG_SIZE) {
        ++n;
    }
    mpz_need_dig(z, n);
    for (size_t i = 0; i < n; ++i) {
        z->dig[i] = (mpz_dig_t)u;
        u >>= MPZ_DIG_SIZE;
    }
    z->len = n;
    if (n == 0) {
        z->neg = 0;
    }
}

void mpz_set_from_float(mpz_t *z, hv_float_t src) {
    uint32_t bits;
    memcpy(&bits, &src, sizeof bits);
    int exp = (int)((bits >> 23) & 0xFF) - 127;
    bool neg = (bits >> 31) != 0;
    if (exp < 0 || exp == 128) {
        // Below 1 in magnitude (or not finite): zero.
        z->len = 0;
        z->neg = 0;
        return;
    }
    uint32_t mant = (bits & 0x7FFFFF) | 0x800000;
    int shift = exp - 23;
    if (shift <= 0) {
        mpz_set_from_ll(z, (long long)(mant >> -shift), false);
    } else {
        mpz_t m;
        mpz_dig_t m_dig[MPZ_NUM_DIG_FOR_INT];
        mpz_init_fixed_from_int(&m, m_dig, MPZ_NUM_DIG_FOR_INT, (hv_int_t)mant);
        mpz_shl_inpl(z, &m, (hv_uint_t)shift);
    }
    z->neg = neg && z->len > 0;
}

size_t mpz_set_from_str(mpz_t *z, const char *str, size_t len, bool neg, unsigned base) {
    assert(base >= 2 && base <= 36);
    const char *cur = str, *top = str + len;
    z->len = 0;
    // Room for the largest value the text can hold: ceil(log2(base)) bits per character.
    unsigned bits_per_char = 1;
    while ((1u << bits_per_char) < base) {
        ++bits_per_char;
    }
    mpz_need_dig(z, m_array_size(len, bits_per_char) / MPZ_DIG_SIZE + 1);
    for (; cur < top; ++cur) {
        if (*cur == '_') {
            continue;
        }
        unsigned v = mpz_digit_value(*cur);
        if (v >= base) {
            break;
        }
        z->len = mpn_mul_dig_add(z->dig, z->dig, z->len, (mpz_dig_t)base, (mpz_dig_t)v);
    }
    z->neg = neg && z->len > 0;
    return (size_t)(cur - str);
}

void mpz_set_from_bytes(mpz_t *z, bool big_endian, size_t len, const uint8_t *buf) {
    size_t n = (len + 1) / 2;
    mpz_need_dig(z, n);
    for (size_t i = 0; i < n; ++i) {
        z->dig[i] = 0;
    }
    for (size_t i = 0; i < len; ++i) {
        // Byte i counted from the least significant end.
        uint8_t b = big_endian ? buf[len - 1 - i] : buf[i];
        z->dig[i / 2] |= (mpz_dig_t)((mpz_dig_t)b << (8 * (i % 2)));
    }
    z->len = mpn_trim(z->dig, n);
    z->neg = 0;
}

size_t mpz_num_bits(const mpz_t *z) {
    if (z->len == 0) {
        return 0;
    }
    size_t bits = (z->len - 1) * MPZ_DIG_SIZE;
    for (mpz_dig_t top = z->dig[z->len - 1]; top != 0; top >>= 1) {
        ++bits;
    }
    return bits;
}

mpz_t *mpz_clone(const mpz_t *src) {
    mpz_t *z = m_new_obj(mpz_t);
    mpz_init_zero(z);
    mpz_set(z, src);
    return z;
}

void mpz_free(mpz_t *z) {
    if (z != nullptr) {
        mpz_deinit(z);
        m_free(z);
    }
}

int mpz_cmp(const mpz_t *lhs, const mpz_t *rhs) {
    if (lhs->neg != rhs->neg) {
        return lhs->neg ? -1 : 1;
    }
    int c = mpn_cmp(lhs->dig, lhs->len, rhs->dig, rhs->len);
    return lhs->neg ? -c : c;
}

// ---- Unary operations ----

void mpz_abs_inpl(mpz_t *dest, const mpz_t *z) {
    mpz_set(dest, z);
    dest->neg = 0;
}

void mpz_neg_inpl(mpz_t *dest, const mpz_t *z) {
    mpz_set(dest, z);
    if (dest->len != 0) {
        dest->neg = !dest->neg;
    }
}

void mpz_not_inpl(mpz_t *dest, const mpz_t *z) {
    // ~z = -(z + 1): for negative z the magnitude falls by one, otherwise it grows by one and turns negative.
    static const mpz_dig_t one = 1;
    bool was_neg = z->neg;
    mpz_set(dest, z);
    if (was_neg) {
        dest->len = mpn_sub(dest->dig, dest->dig, dest->len, &one, 1);
        dest->neg = 0;
    } else {
        mpz_need_dig(dest, dest->len + 1);
        dest->len = mpn_add_one(dest->dig, dest->len);
        dest->neg = 1;
    }
}

// ---- Shifts ----

void mpz_shl_inpl(mpz_t *dest, const mpz_t *lhs, hv_uint_t rhs) {
    if (lhs->len == 0 || rhs == 0) {
        mpz_set(dest, lhs);
        return;
    }
    bool neg = lhs->neg;
    size_t len = lhs->len;
    size_t need = len + rhs / MPZ_DIG_SIZE + 1;
    if (dest != lhs) {
        mpz_need_dig(dest, need);
        dest->len = mpn_shl(dest->dig, lhs->dig, len, rhs);
    } else {
        mpz_need_dig(dest, need);
        dest->len = mpn_shl(dest->dig, dest->dig, len, rhs);
    }
    dest->neg = neg;
}

void mpz_shr_inpl(mpz_t *dest, const mpz_t *lhs, hv_uint_t rhs) {
    bool neg = lhs->neg;
    if (dest != lhs) {
        mpz_need_dig(dest, lhs->len);
    }
    bool lost;
    dest->len = mpn_shr(dest->dig, lhs->dig, lhs->len, rhs, &lost);
    if (neg && lost) {
        // Round toward minus infinity: the magnitude of a negative number grows by one.
        mpz_need_dig(dest, dest->len + 1);
        dest->len = mpn_add_one(dest->dig, dest->len);
    }
    dest->neg = neg && dest->len > 0;
}

// ---- Addition and subtraction ----

namespace {

// dest = lhs + (negate_rhs ? -rhs : rhs)
void mpz_add_signed(mpz_t *dest, const mpz_t *lhs, const mpz_t *rhs, bool negate_rhs) {
    bool lneg = lhs->neg;
    bool rneg = (rhs->neg != 0) != negate_rhs;
    if (rhs->len == 0) {
        mpz_set(dest, lhs);
        return;
    }
    // Order by magnitude: a is the larger one.
    const mpz_t *a = lhs, *b = rhs;
    bool aneg = lneg, bneg = rneg;
    if (mpn_cmp(lhs->dig, lhs->len, rhs->dig, rhs->len) < 0) {
        a = rhs;
        b = lhs;
        aneg = rneg;
        bneg = lneg;
    }
    size_t alen = a->len, blen = b->len;
    // The operands may alias dest: work into a fresh array when they do and it must grow.
    if (dest == a || dest == b) {
        if (dest->alloc < alen + 1) {
            mpz_dig_t *d = dig_new(alen + 1);
            size_t len = aneg == bneg ? mpn_add(d, a->dig, alen, b->dig, blen) : mpn_sub(d, a->dig, alen, b->dig, blen);
            mpz_take_digits(dest, d, alen + 1);
            dest->len = len;
        } else {
            dest->len = aneg == bneg ? mpn_add(dest->dig, a->dig, alen, b->dig, blen)
                                     : mpn_sub(dest->dig, a->dig, alen, b->dig, blen);
        }
    } else {
        mpz_need_dig(dest, alen + 1);
        dest->len = aneg == bneg ? mpn_add(dest->dig, a->dig, alen, b->dig, blen)
                                 : mpn_sub(dest->dig, a->dig, alen, b->dig, blen);
    }
    dest->neg = aneg && dest->len > 0;
}

}  // namespace

void mpz_add_inpl(mpz_t *dest, const mpz_t *lhs, const mpz_t *rhs) { mpz_add_signed(dest, lhs, rhs, false); }

void mpz_sub_inpl(mpz_t *dest, const mpz_t *lhs, const mpz_t *rhs) { mpz_add_signed(dest, lhs, rhs, true); }

// ---- Bitwise operations ----

void mpz_and_inpl(mpz_t *dest, const mpz_t *lhs, const mpz_t *rhs) { mpz_bitop(dest, lhs, rhs, bitop_t::AND); }

void mpz_or_inpl(mpz_t *dest, const mpz_t *lhs, const mpz_t *rhs) { mpz_bitop(dest, lhs, rhs, bitop_t::OR); }

void mpz_xor_inpl(mpz_t *dest, const mpz_t *lhs, const mpz_t *rhs) { mpz_bitop(dest, lhs, rhs, bitop_t::XOR); }

// ---- Multiplication, power, division ----

void mpz_mul_inpl(mpz_t *dest, const mpz_t *lhs, const mpz_t *rhs) {
    if (lhs->len == 0 || rhs->len == 0) {
        dest->len = 0;
        dest->neg = 0;
        return;
    }
    bool neg = lhs->neg != rhs->neg;
    size_t n = lhs->len + rhs->len;
    size_t len;
    if (dest == lhs || dest == rhs || dest->fixed_dig) {
        // The product cannot be built over an operand: a fresh array.
        mpz_dig_t *d = dig_new(n);
        len = mpn_mul(d, lhs->dig, lhs->len, rhs->dig, rhs->len);
        if (dest->fixed_dig) {
            assert(dest->alloc >= len);
            memcpy(dest->dig, d, len * sizeof(mpz_dig_t));
            m_free(d);
        } else {
            mpz_take_digits(dest, d, n);
        }
    } else {
        mpz_need_dig(dest, n);
        len = mpn_mul(dest->dig, lhs->dig, lhs->len, rhs->dig, rhs->len);
    }
    dest->len = len;
    dest->neg = neg;
}

void mpz_pow_inpl(mpz_t *dest, const mpz_t *lhs, const mpz_t *rhs) {
    assert(!rhs->neg);
    if (rhs->len == 0) {
        mpz_set_from_int(dest, 1);
        return;
    }
    if (lhs->len == 0) {
        mpz_set_from_int(dest, 0);
        return;
    }
    mpz_t *x = mpz_clone(lhs);
    mpz_t *n = mpz_clone(rhs);
    mpz_t result;
    mpz_init_from_int(&result, 1);
    for (;;) {
        if (n->dig[0] & 1) {
            mpz_mul_inpl(&result, &result, x);
        }
        bool lost;
        n->len = mpn_shr(n->dig, n->dig, n->len, 1, &lost);
        if (n->len == 0) {
            break;  // the last squaring is not needed
        }
        mpz_mul_inpl(x, x, x);
    }
    mpz_free(x);
    mpz_free(n);
    mpz_set(dest, &result);
    mpz_deinit(&result);
}

void mpz_divmod_inpl(mpz_t *dest_quo, mpz_t *dest_rem, const mpz_t *lhs, const mpz_t *rhs) {
    assert(rhs->len != 0 && "division by zero");
    assert(dest_quo != dest_rem);
    bool lneg = lhs->neg, rneg = rhs->neg;
    int c = mpn_cmp(lhs->dig, lhs->len, rhs->dig, rhs->len);
    // Truncated quotient and remainder of the magnitudes into fresh arrays. Without dest_rem the remainder of
    // a long division stays normalised: only whether it is zero matters.
    size_t qalloc, ralloc, qlen, rlen;
    mpz_dig_t *q, *r;
    if (c < 0) {
        qalloc = 2;
        q = dig_new(qalloc);
        qlen = 0;
        ralloc = lhs->len < 2 ? 2 : lhs->len;
        r = dig_new(ralloc);
        memcpy(r, lhs->dig, lhs->len * sizeof(mpz_dig_t));
        rlen = lhs->len;
    } else if (c == 0) {
        qalloc = 2;
        q = dig_new(qalloc);
        q[0] = 1;
        qlen = 1;
        ralloc = 2;
        r = dig_new(ralloc);
        rlen = 0;
    } else if (rhs->len == 1) {
        qalloc = lhs->len < 2 ? 2 : lhs->len;
        q = dig_new(qalloc);
        memcpy(q, lhs->dig, lhs->len * sizeof(mpz_dig_t));
        qlen = lhs->len;
        ralloc = 2;
        r = dig_new(ralloc);
        r[0] = mpn_div_dig(q, &qlen, rhs->dig[0]);
        rlen = r[0] != 0 ? 1 : 0;
    } else {
        qalloc = lhs->len - rhs->len + 1;
        if (qalloc < 2) {
            qalloc = 2;
        }
        q = dig_new(qalloc);
        ralloc = lhs->len + 1;
        r = dig_new(ralloc);
        mpn_divmod(r, lhs->dig, lhs->len, rhs->dig, rhs->len, q, &qlen, &rlen, dest_rem == nullptr);
    }
    // Floor semantics: when the signs differ and the remainder is not zero, quotient - 1 (magnitude + 1)
    // and remainder + divisor (as magnitudes: |divisor| - |remainder|).
    bool adjust = lneg != rneg && rlen != 0;
    if (adjust) {
        if (qlen + 1 > qalloc) {
            mpz_dig_t *q2 = dig_new(qlen + 1);
            memcpy(q2, q, qlen * sizeof(mpz_dig_t));
            m_free(q);
            q = q2;
            qalloc = qlen + 1;
        }
        qlen = mpn_add_one(q, qlen);
    }
    mpz_take_digits(dest_quo, q, qalloc);
    dest_quo->len = qlen;
    dest_quo->neg = (lneg != rneg) && qlen > 0;
    if (dest_rem == nullptr) {
        m_free(r);
        return;
    }
    if (adjust) {
        if (ralloc < rhs->len) {
            mpz_dig_t *r2 = dig_new(rhs->len);
            memcpy(r2, r, rlen * sizeof(mpz_dig_t));
            m_free(r);
            r = r2;
            ralloc = rhs->len;
        }
        // r = |rhs| - r
        mpz_dig_t *t = dig_new(rhs->len);
        size_t tlen = mpn_sub(t, rhs->dig, rhs->len, r, rlen);
        memcpy(r, t, tlen * sizeof(mpz_dig_t));
        m_free(t);
        rlen = tlen;
    }
    mpz_take_digits(dest_rem, r, ralloc);
    dest_rem->len = rlen;
    dest_rem->neg = rneg && rlen > 0;
}

// ---- Conversions ----

hv_int_t mpz_hash(const mpz_t *z) {
    hv_uint_t val = 0;
    for (size_t i = z->len; i-- > 0;) {
        val = (val << MPZ_DIG_SIZE) | z->dig[i];
    }
    return z->neg ? -(hv_int_t)val : (hv_int_t)val;
}

hv_int_t mpz_as_int_truncated(const mpz_t *z) { return mpz_hash(z); }

bool mpz_as_int_checked(const mpz_t *z, hv_int_t *value) {
    hv_uint_t val = 0;
    for (size_t i = z->len; i-- > 0;) {
        if (val > (0x7FFFFFFFu >> MPZ_DIG_SIZE)) {
            return false;
        }
        val = (val << MPZ_DIG_SIZE) | z->dig[i];
    }
    if (val > 0x7FFFFFFFu) {
        return false;
    }
    *value = z->neg ? -(hv_int_t)val : (hv_int_t)val;
    return true;
}

bool mpz_as_uint_checked(const mpz_t *z, hv_uint_t *value) {
    if (z->neg) {
        return false;
    }
    hv_uint_t val = 0;
    for (size_t i = z->len; i-- > 0;) {
        if (val > (0xFFFFFFFFu >> MPZ_DIG_SIZE)) {
            return false;
        }
        val = (val << MPZ_DIG_SIZE) | z->dig[i];
    }
    *value = val;
    return true;
}

bool mpz_as_bytes(const mpz_t *z, bool big_endian, size_t len, uint8_t *buf) {
    uint8_t pad = z->neg ? 0xFF : 0x00;
    mpz_dbl_dig_t carry = 1;  // two's complement of negative values: invert and add one
    size_t nbytes = z->len * 2;
    bool fits = true;
    for (size_t i = 0; i < nbytes || i < len; ++i) {
        uint8_t b = 0;
        if (i < nbytes) {
            b = (uint8_t)(z->dig[i / 2] >> (8 * (i % 2)));
        }
        if (z->neg) {
            carry += (uint8_t)~b;
            b = (uint8_t)carry;
            carry >>= 8;
        }
        if (i < len) {
            buf[big_endian ? len - 1 - i : i] = b;
        } else if (b != pad) {
            fits = false;
        }
    }
    return fits;
}

hv_float_t mpz_as_float(const mpz_t *z) {
    hv_float_t f = 0;
    for (size_t i = z->len; i-- > 0;) {
        f = f * (hv_float_t)DIG_BASE + (hv_float_t)z->dig[i];
    }
    return z->neg ? -f : f;
}

size_t mpz_as_str_inpl(const mpz_t *z, unsigned base, const char *prefix, char base_char, char comma, char *str) {
    assert(base >= 2 && base <= 36);
    char *s = str;
    unsigned group = base == 10 ? 3 : 4;
    if (z->len == 0) {
        // Zero: the prefix then "0".
        if (prefix != nullptr) {
            while (*prefix) {
                *s++ = *prefix++;
            }
        }
        *s++ = '0';
        *s = 0;
        return (size_t)(s - str);
    }
    // Digits least significant first, by repeated division of a copy.
    mpz_dig_t *d = dig_new(z->len);
    memcpy(d, z->dig, z->len * sizeof(mpz_dig_t));
    size_t len = z->len;
    // Several text digits per pass: divide by the largest power of the base that fits one digit.
    mpz_dig_t chunk_div = (mpz_dig_t)base;
    unsigned chunk_n = 1;
    while ((mpz_dbl_dig_t)chunk_div * base < DIG_BASE) {
        chunk_div = (mpz_dig_t)(chunk_div * base);
        ++chunk_n;
    }
    unsigned ndigits = 0;
    while (len > 0) {
        mpz_dig_t rem = mpn_div_dig(d, &len, chunk_div);
        for (unsigned k = 0; k < chunk_n; ++k) {
            if (len == 0 && rem == 0) {
                break;  // no leading zeros from the top chunk
            }
            unsigned v = rem % base;
            rem = (mpz_dig_t)(rem / base);
            if (comma != 0 && ndigits > 0 && ndigits % group == 0) {
                *s++ = comma;
            }
            *s++ = (char)(v < 10 ? '0' + v : base_char + (v - 10));
            ++ndigits;
        }
    }
    m_free(d);
    if (prefix != nullptr) {
        size_t plen = strlen(prefix);
        while (plen > 0) {
            *s++ = prefix[--plen];
        }
    }
    if (z->neg) {
        *s++ = '-';
    }
    // Reverse into reading order.
    for (char *a = str, *b = s - 1; a < b; ++a, --b) {
        char t = *a;
        *a = *b;
        *b = t;
    }
    *s = 0;
    return (size_t)(s - str);
}
