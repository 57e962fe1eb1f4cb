// Packing and unpacking of machine values by type code, for arrays, struct and native modules.
//
// Type codes: "b"/"B" 8-bit, "h"/"H" 16-bit, "i"/"I"/"l"/"L" 32-bit, "q"/"Q" 64-bit integers (lower case
// signed, upper case unsigned: a code above 'Z' is signed), "f" single, "d" double, "e" half float, "x" a pad
// byte, and BYTEARRAY_TYPECODE (1) for the bytes of a bytearray (native order only). Native order is
// little-endian with natural alignment; "<" and ">" have alignment 1.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "py/obj.h"

inline constexpr char BYTEARRAY_TYPECODE = 1;

// Size of one element of `val_type` under `struct_type` ('@', '<' or '>'), its alignment in *palign (may be
// null). ValueError "bad typecode" for any other struct type or code.
size_t hv_binary_get_size(char struct_type, char val_type, size_t *palign);

// Element `index` of native-order storage `items`.
hv_obj_t hv_binary_get_val_array(char typecode, void *items, size_t index);
// Stores `val` into element `index`; integers are range checked (OverflowError), other values converted.
void hv_binary_set_val_array(char typecode, void *items, size_t index, hv_obj_t val);
// Stores a machine integer, truncated to the element (64-bit elements get the sign extended).
void hv_binary_set_val_array_from_int(char typecode, void *items, size_t index, hv_int_t val);

// Reads/writes one element at *ptr under `struct_type` and advances *ptr past it; with '@' *ptr is first
// aligned, measured from `p_base`.
hv_obj_t hv_binary_get_val(char struct_type, char val_type, uint8_t *p_base, uint8_t **ptr);
void hv_binary_set_val(char struct_type, char val_type, hv_obj_t val_in, uint8_t *p_base, uint8_t **ptr);

// An integer of `size` bytes (1..8) at `src`, sign-extended when `is_signed`.
long long hv_binary_get_int(size_t size, bool is_signed, bool big_endian, const uint8_t *src);
// The lowest `size` bytes (1..4) of `val` at `dest`.
void hv_binary_set_int(size_t size, bool big_endian, uint8_t *dest, hv_uint_t val);

// OverflowError "value must fit in %d byte(s)" unless the integer fits `nbytes` bytes. For small integers and
// elements of 4 or more bytes only the sign is checked.
void hv_small_int_buffer_overflow_check(hv_int_t val, size_t nbytes, bool is_signed);
void hv_obj_int_buffer_overflow_check(hv_obj_t self_in, size_t nbytes, bool is_signed);

// Conversions between single and half (binary16) floats.
uint16_t hv_binary_float_to_half(hv_float_t f);
hv_float_t hv_binary_half_to_float(uint16_t h);
