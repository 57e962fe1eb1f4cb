// Packing and unpacking of machine values by type code (see binary.h).
#include "py/binary.h"

#include <string.h>

#include <bit>

#include "py/objint.h"
#include "py/runtime.h"

namespace {

[[noreturn]] void raise_bad_typecode() { hv_raise_ValueError(HV_ERROR_TEXT("bad typecode")); }

[[noreturn]] void raise_overflow(size_t nbytes) {
    hv_raise_OverflowError_varg(HV_ERROR_TEXT("value must fit in %d byte(s)"), (int)nbytes);
}

// Splits on ASCII case: lower-case codes count as signed, upper-case ones as unsigned. The float
// codes 'e', 'f' and 'd' land on the signed side too, so hv_binary_get_val has to exclude them
// itself.
bool is_signed_code(char c) { return c > 'Z'; }

// std::bit_cast compiles only between types of equal size, so this pair of helpers ties hv_float_t
// to 32 bits. The half-float conversions and the 'f' code rely on that layout.
inline uint32_t float_bits(hv_float_t f) { return std::bit_cast<uint32_t>(f); }

inline hv_float_t bits_float(uint32_t b) { return std::bit_cast<hv_float_t>(b); }

// A small integer when the value fits, else an int object.
hv_obj_t new_int_from_ll(long long v) {
    if (v >= HV_SMALL_INT_MIN && v <= HV_SMALL_INT_MAX) {
        return hv_obj_new_small_int((hv_int_t)v);
    }
    return hv_obj_new_int_from_ll(v);
}

hv_obj_t new_int_from_ull(unsigned long long v) {
    // Only the upper bound needs a test, and the limit is cast so that the comparison stays
    // unsigned.
    if (v <= (unsigned long long)HV_SMALL_INT_MAX) {
        return hv_obj_new_small_int((hv_int_t)v);
    }
    return hv_obj_new_int_from_ull(v);
}

// The integer value of a non-int object (bool and the like); TypeError for non-integers.
hv_int_t int_of_other(hv_obj_t val) { return hv_obj_get_int(val); }

bool is_int_object(hv_obj_t val) { return hv_obj_is_type(val, &hv_type_int); }

}  // namespace

// Raises ValueError for an unknown value code or byte-order code. `palign` may be null when the
// caller needs only the size.
size_t hv_binary_get_size(char struct_type, char val_type, size_t *palign) {
    size_t size;
    switch (val_type) {
        case BYTEARRAY_TYPECODE:
            if (struct_type != '@') {
                raise_bad_typecode();
            }
            size = 1;
            break;
        case 'b':
        case 'B':
        case 'x':
            size = 1;
            break;
        case 'h':
        case 'H':
        case 'e':
            size = 2;
            break;
        case 'i':
        case 'I':
        case 'l':
        case 'L':
        case 'f':
            size = 4;
            break;
        case 'q':
        case 'Q':
        case 'd':
            size = 8;
            break;
        default:
            raise_bad_typecode();
    }
    size_t align;
    if (struct_type == '@') {
        // Native items are aligned to their own size, so 'q' goes on a multiple of 8. The sizes
        // are all powers of two, which the mask in align_ptr depends on.
        align = size;
    } else if (struct_type == '<' || struct_type == '>') {
        align = 1;
    } else {
        raise_bad_typecode();
    }
    if (palign != nullptr) {
        *palign = align;
    }
    return size;
}

// ---- Range checks ----

void hv_small_int_buffer_overflow_check(hv_int_t val, size_t nbytes, bool is_signed) {
    // From 4 bytes up the only misfit is a negative value for an unsigned item. Returning here
    // also keeps the shifts below away from the full width of hv_int_t.
    if (nbytes >= 4) {
        if (!is_signed && val < 0) {
            raise_overflow(nbytes);
        }
        return;
    }
    hv_int_t bits = (hv_int_t)(8 * nbytes);
    if (is_signed) {
        // For one signed byte lim is 128, which admits -128..127; the unsigned branch admits
        // 0..255.
        hv_int_t lim = (hv_int_t)1 << (bits - 1);
        if (val < -lim || val >= lim) {
            raise_overflow(nbytes);
        }
    } else if (val < 0 || val >= ((hv_int_t)1 << bits)) {
        raise_overflow(nbytes);
    }
}

void hv_obj_int_buffer_overflow_check(hv_obj_t self_in, size_t nbytes, bool is_signed) {
    if (hv_obj_is_small_int(self_in)) {
        // A small integer always fits 4 bytes; below that the small-integer check applies.
        hv_small_int_buffer_overflow_check(hv_obj_small_int_value(self_in), nbytes, is_signed);
        return;
    }
    // Whatever is not a small integer is taken for an int object without a test, so callers must
    // have checked the type.
    const mpz_t *z = &((const hv_obj_int_t *)self_in)->mpz;
    size_t bits = mpz_num_bits(z);
    size_t width = 8 * nbytes;
    bool ok;
    if (mpz_is_neg(z)) {
        if (!is_signed) {
            // A negative magnitude with fewer bits than the width always fits: in 8 bits, seven
            // magnitude bits reach -127. With exactly 8 bits the magnitude is 128..255, of which
            // only 128 is allowed.
            ok = false;
        } else if (bits < width) {
            ok = true;
        } else if (bits == width && nbytes <= 8) {
            // Only -2^(width-1) itself: its two's complement in 8 bytes is that power with the sign bits.
            uint8_t buf[8];
            mpz_as_bytes(z, false, 8, buf);
            long long v = hv_binary_get_int(8, true, false, buf);
            // Width 64 is compared separately because negating 1LL << 63 would overflow. For width
            // 8, -128 reads back as -128 and passes, while -200 reads back as -200 and is refused.
            ok = width == 64 ? v == INT64_MIN : v == -(1LL << (width - 1));
        } else {
            ok = false;
        }
    } else {
        // A signed item needs its top bit free: 128 takes 8 bits, so it fits an unsigned byte but
        // not a signed one.
        ok = is_signed ? bits < width : bits <= width;
    }
    if (!ok) {
        raise_overflow(nbytes);
    }
}

// ---- Integers of any byte order ----

long long hv_binary_get_int(size_t size, bool is_signed, bool big_endian, const uint8_t *src) {
    // Reads from the most significant byte down, so little-endian input starts at its last byte
    // and steps backwards. `size` must be at least 1.
    int delta = 1;
    if (!big_endian) {
        delta = -1;
        src += size - 1;
    }
    unsigned long long val = 0;
    // `src` already stands on the most significant byte, whose top bit is the sign. Starting from
    // all ones sign-extends short items: FF FE gives -2.
    if (is_signed && (*src & 0x80)) {
        val = ~0ULL;
    }
    for (size_t i = 0; i < size; i++) {
        val = (val << 8) | *src;
        src += delta;
    }
    return (long long)val;
}

// Emits the low byte first and mirrors the position for big-endian: 0x1234 in two bytes puts 0x34
// in dest[1] and 0x12 in dest[0]. Nothing is range-checked; higher bits are dropped.
void hv_binary_set_int(size_t size, bool big_endian, uint8_t *dest, hv_uint_t val) {
    for (size_t i = 0; i < size; i++) {
        size_t pos = big_endian ? size - 1 - i : i;
        dest[pos] = (uint8_t)val;
        val >>= 8;
    }
}

// ---- Half floats ----

uint16_t hv_binary_float_to_half(hv_float_t f) {
    uint32_t bits = float_bits(f);
    uint16_t sign = (uint16_t)((bits >> 16) & 0x8000);
    int e = (int)((bits >> 23) & 0xFF);
    uint32_t m = bits & 0x7FFFFF;
    if (e == 255) {
        uint32_t hm = m >> 13;
        if (m != 0 && hm == 0) {
            hm = 1;  // keep a NaN a NaN
        }
        return (uint16_t)(sign | 0x7C00 | hm);
    }
    uint32_t m10 = m >> 13;
    // Bit 12 is the highest bit dropped, so ties round away from zero. If the fraction overflows
    // from 0x3FF, it becomes 0 and the exponent goes up by one.
    if (m & 0x1000) {
        if (++m10 == 0x400) {
            m10 = 0;
            e++;
        }
    }
    // Too small even for the lowest subnormal, so only the sign survives. This also limits the
    // shift below to 11.
    if (e < 101) {
        return sign;
    }
    if (e <= 112) {
        // A half subnormal. Exponent 112 belongs here as well: its rebiased exponent would be 0, which a
        // half reads as a subnormal without the hidden bit.
        uint32_t sub = (m10 | 0x400) >> (112 - e);
        // `sub` carries one extra bit for rounding: 2^-24 has e = 103, sub = 2 and gives 1, the
        // smallest subnormal. Rounding up to 0x400 is harmless, as that is the encoding of the
        // smallest normal half.
        return (uint16_t)(sign | ((sub + 1) >> 1));
    }
    // Rebiases from 127 to 15, a difference of 112: 1.0 has e = 127, he = 15 and gives 0x3C00.
    int he = e - 112;
    // Overflow becomes a signed infinity, including values pushed there by rounding: 65520 has e =
    // 142, the carry makes it 143 and he is 31.
    if (he > 30) {
        return (uint16_t)(sign | 0x7C00);
    }
    return (uint16_t)(sign | (he << 10) | m10);
}

hv_float_t hv_binary_half_to_float(uint16_t h) {
    uint32_t sign = (uint32_t)(h & 0x8000) << 16;
    int e = (h >> 10) & 0x1F;
    uint32_t m = h & 0x3FF;
    if (e == 31) {
        return bits_float(sign | 0x7F800000 | (m << 13));
    }
    if (e == 0) {
        if (m == 0) {
            return bits_float(sign);
        }
        // Normalises a subnormal by shifting until the hidden bit appears; m is nonzero here, so
        // the loop ends. For m = 1 it takes ten shifts, e becomes -9 and the float exponent 103,
        // which is 2^-24.
        e = 1;
        while (!(m & 0x400)) {
            m <<= 1;
            e--;
        }
        m &= 0x3FF;
    }
    return bits_float(sign | ((uint32_t)(e + 112) << 23) | (m << 13));
}

// ---- Native-order arrays ----

hv_obj_t hv_binary_get_val_array(char typecode, void *items, size_t index) {
    // `index` counts items, not bytes, and is not checked against any length here. Codes 'x' and
    // 'e' have no array form and raise ValueError.
    switch (typecode) {
        case 'b':
            return hv_obj_new_small_int(((int8_t *)items)[index]);
        case BYTEARRAY_TYPECODE:
        case 'B':
            return hv_obj_new_small_int(((uint8_t *)items)[index]);
        case 'h':
            return hv_obj_new_small_int(((int16_t *)items)[index]);
        case 'H':
            return hv_obj_new_small_int(((uint16_t *)items)[index]);
        case 'i':
        case 'l':
            // A full 32-bit value can exceed the small-integer range, so these go through the
            // general constructors, unlike the narrower items above.
            return hv_obj_new_int(((int32_t *)items)[index]);
        case 'I':
        case 'L':
            return hv_obj_new_int_from_uint(((uint32_t *)items)[index]);
        case 'q':
            return new_int_from_ll(((int64_t *)items)[index]);
        case 'Q':
            return new_int_from_ull(((uint64_t *)items)[index]);
        case 'f':
            return hv_obj_new_float(((float *)items)[index]);
        case 'd':
            // Narrowing to hv_float_t can lose precision.
            return hv_obj_new_float((hv_float_t)((double *)items)[index]);
        default:
            raise_bad_typecode();
    }
}

void hv_binary_set_val_array_from_int(char typecode, void *items, size_t index, hv_int_t val) {
    // Stores by plain cast, so a value too wide is cut silently; hv_binary_set_val_array does the
    // range check before calling.
    switch (typecode) {
        case 'b':
            ((int8_t *)items)[index] = (int8_t)val;
            break;
        case BYTEARRAY_TYPECODE:
        case 'B':
            ((uint8_t *)items)[index] = (uint8_t)val;
            break;
        case 'h':
            ((int16_t *)items)[index] = (int16_t)val;
            break;
        case 'H':
            ((uint16_t *)items)[index] = (uint16_t)val;
            break;
        case 'i':
        case 'l':
            ((int32_t *)items)[index] = (int32_t)val;
            break;
        case 'I':
        case 'L':
            ((uint32_t *)items)[index] = (uint32_t)val;
            break;
        case 'q':
            ((int64_t *)items)[index] = (int64_t)val;
            break;
        // The cast through int64_t sign-extends, so -1 is stored as all ones.
        case 'Q':
            ((uint64_t *)items)[index] = (uint64_t)(int64_t)val;
            break;
        case 'f':
            ((float *)items)[index] = (float)val;
            break;
        case 'd':
            ((double *)items)[index] = (double)val;
            break;
        default:
            raise_bad_typecode();
    }
}

void hv_binary_set_val_array(char typecode, void *items, size_t index, hv_obj_t val) {
    if (typecode == 'f') {
        ((float *)items)[index] = hv_obj_get_float(val);
        return;
    }
    if (typecode == 'd') {
        ((double *)items)[index] = (double)hv_obj_get_float(val);
        return;
    }
    size_t size = hv_binary_get_size('@', typecode, nullptr);
    bool is_signed = is_signed_code(typecode);
    if (is_int_object(val)) {
        // The check comes before the write, so an OverflowError leaves the item as it was.
        hv_obj_int_buffer_overflow_check(val, size, is_signed);
        hv_obj_int_to_bytes_impl(val, false, size, (uint8_t *)items + index * size);
        return;
    }
    hv_int_t v = hv_obj_is_small_int(val) ? hv_obj_small_int_value(val) : int_of_other(val);
    hv_small_int_buffer_overflow_check(v, size, is_signed);
    hv_binary_set_val_array_from_int(typecode, items, index, v);
}

// ---- Packing with byte order ----

namespace {

uint8_t *align_ptr(char struct_type, size_t align, uint8_t *p_base, uint8_t *p) {
    if (struct_type == '@') {
        // Rounds the offset from p_base up, not the address itself: offset 5 with align 4 becomes
        // 8. Other byte orders are packed without padding.
        size_t off = (size_t)(p - p_base);
        off = (off + align - 1) & ~(align - 1);
        p = p_base + off;
    }
    return p;
}

}  // namespace

hv_obj_t hv_binary_get_val(char struct_type, char val_type, uint8_t *p_base, uint8_t **ptr) {
    size_t align;
    size_t size = hv_binary_get_size(struct_type, val_type, &align);
    uint8_t *p = align_ptr(struct_type, align, p_base, *ptr);
    *ptr = p + size;
    // Only '>' is big-endian; '@' is read in the same byte order as '<'.
    bool big_endian = struct_type == '>';
    bool is_signed = is_signed_code(val_type);
    // Floats are fetched as plain bit patterns, without sign extension, and reinterpreted below.
    long long raw =
        hv_binary_get_int(size, is_signed && val_type != 'e' && val_type != 'f' && val_type != 'd', big_endian, p);
    if (val_type == 'e') {
        return hv_obj_new_float(hv_binary_half_to_float((uint16_t)raw));
    }
    if (val_type == 'f') {
        return hv_obj_new_float(bits_float((uint32_t)raw));
    }
    if (val_type == 'd') {
        double d;
        uint64_t b = (uint64_t)raw;
        memcpy(&d, &b, sizeof d);
        return hv_obj_new_float((hv_float_t)d);
    }
    if (is_signed) {
        // Items of up to 4 bytes fit a machine word; the 8-byte ones need the long long helpers.
        return size <= 4 ? hv_obj_new_int((hv_int_t)raw) : new_int_from_ll(raw);
    }
    return size <= 4 ? hv_obj_new_int_from_uint((hv_uint_t)raw) : new_int_from_ull((unsigned long long)raw);
}

void hv_binary_set_val(char struct_type, char val_type, hv_obj_t val_in, uint8_t *p_base, uint8_t **ptr) {
    // *ptr moves past padding and item before the value is converted, so it has already advanced
    // if a conversion or range check raises. The item's bytes are written only after those
    // succeed, and skipped padding is left untouched.
    size_t align;
    size_t size = hv_binary_get_size(struct_type, val_type, &align);
    uint8_t *p = align_ptr(struct_type, align, p_base, *ptr);
    *ptr = p + size;
    bool big_endian = struct_type == '>';
    if (val_type == 'e') {
        hv_binary_set_int(2, big_endian, p, hv_binary_float_to_half(hv_obj_get_float(val_in)));
        return;
    }
    if (val_type == 'f') {
        hv_binary_set_int(4, big_endian, p, float_bits(hv_obj_get_float(val_in)));
        return;
    }
    if (val_type == 'd') {
        double d = (double)hv_obj_get_float(val_in);
        uint64_t b;
        memcpy(&b, &d, sizeof b);
        // hv_binary_set_int takes one word, so the double goes out in halves. For 1.0 the high
        // word 0x3FF00000 goes to p in big-endian order and to p + 4 in little-endian.
        hv_binary_set_int(4, big_endian, big_endian ? p : p + 4, (hv_uint_t)(b >> 32));
        hv_binary_set_int(4, big_endian, big_endian ? p + 4 : p, (hv_uint_t)b);
        return;
    }
    bool is_signed = is_signed_code(val_type);
    if (is_int_object(val_in)) {
        hv_obj_int_buffer_overflow_check(val_in, size, is_signed);
        hv_obj_int_to_bytes_impl(val_in, big_endian, size, p);
        return;
    }
    hv_int_t v = hv_obj_is_small_int(val_in) ? hv_obj_small_int_value(val_in) : int_of_other(val_in);
    hv_small_int_buffer_overflow_check(v, size, is_signed);
    // `v` supplies only the low four bytes, so all eight are first filled with its sign and the
    // low half is then overwritten, which is the second half in big-endian order. Thus -2 as '>q'
    // becomes seven FF bytes and FE.
    if (size == 8) {
        memset(p, is_signed && v < 0 ? 0xFF : 0x00, 8);
        if (big_endian) {
            p += 4;
        }
        size = 4;
    }
    hv_binary_set_int(size, big_endian, p, (hv_uint_t)v);
}
