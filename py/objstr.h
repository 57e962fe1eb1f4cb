// Strings and bytes (the record hv_obj_str_t is in py/obj.h).
//
// A str is an interned-string word or an hv_obj_str_t record of type hv_type_str holding valid UTF-8; a
// bytes value is always a record. Records are immutable: `data` may be shared between a str and a bytes
// of the same text, and `hash` (the interned-string hash of the bytes, 0 = not computed yet) is set when
// the record is made. A text that already exists as an interned string is always handed out as that
// word, never as a second record. Strings made here keep one 0 byte after their data.
#pragma once

#include "py/hvprint.h"
#include "py/map.h"
#include "py/obj.h"

// The empty bytes value.
extern const hv_obj_str_t hv_const_empty_bytes_obj;
#define hv_const_empty_bytes (HV_OBJ_FROM_PTR(&hv_const_empty_bytes_obj))

// ---- Construction ----
// A str of a copy of `len` bytes; UnicodeError (no message) unless they are valid UTF-8.
hv_obj_t hv_obj_new_str(const char *data, size_t len);
hv_obj_t hv_obj_new_str_from_cstr(const char *str);
// A new record of `type` (str or bytes) with a copy of `len` bytes, the 0 byte and the hash; with `data`
// null only the record, its buffer and `len` are set (the caller fills the bytes and the hash).
hv_obj_t hv_obj_new_str_copy(const hv_obj_type_t *type, const uint8_t *data, size_t len);
// The interned string of the text.
hv_obj_t hv_obj_new_str_via_qstr(const char *data, size_t len);
// Take over the buffer of `vstr` (left empty): str, bytes, or a bytearray over the buffer.
hv_obj_t hv_obj_new_str_type_from_vstr(const hv_obj_type_t *type, vstr_t *vstr);
hv_obj_t hv_obj_new_str_from_vstr(vstr_t *vstr);       // checks UTF-8 (UnicodeError)
hv_obj_t hv_obj_new_str_from_utf8_vstr(vstr_t *vstr);  // trusts the bytes
hv_obj_t hv_obj_new_bytes_from_vstr(vstr_t *vstr);
hv_obj_t hv_obj_new_bytes(const uint8_t *data, size_t len);
hv_obj_t hv_obj_new_bytes_of_zeros(size_t len);
// str (checked), bytes or bytearray of a copy of the bytes.
hv_obj_t hv_obj_new_str_of_type(const hv_obj_type_t *type, const uint8_t *data, size_t len);

// ---- Access ----
// Data of an interned string, a str or a bytes (TypeError "can't convert ... implicitly" otherwise).
const char *hv_obj_str_get_data(hv_obj_t self_in, size_t *len);
const char *hv_obj_str_get_str(hv_obj_t self_in);  // NUL-terminated
// The interned number of a string value, interning a record's text if needed.
qstr hv_obj_str_get_qstr(hv_obj_t self_in);
// The interned-string word of a string value (keyword-argument names).
hv_obj_t hv_obj_str_intern_checked(hv_obj_t obj);
bool hv_obj_str_equal(hv_obj_t s1, hv_obj_t s2);
// bytes and bytearray, one kind for the argument checks of the byte-string methods.
bool hv_obj_is_bytes_kind(hv_const_obj_t o);
size_t hv_obj_str_get_hash(hv_obj_t self_in);
// TypeError "can't convert '<type>' object to str implicitly" ("bytes" when `self_in` is a str).
[[noreturn]] void hv_raise_bad_implicit_conversion(hv_obj_t self_in);

// ---- Printing ----
// The quoted form used by repr: with `is_bytes` every byte outside 0x20..0x7E is a \x escape; without it
// bytes from 0x80 pass unchanged.
void hv_str_print_quoted(const hv_print_t *print, const uint8_t *data, size_t len, bool is_bytes);
void hv_str_print_json(const hv_print_t *print, const uint8_t *data, size_t len);
// Writes the backslash escape of a line feed, carriage return or tab and answers true; false for others.
bool hv_str_print_control_escape(const hv_print_t *print, uint32_t c);

// ---- Shared by the str, bytes and bytearray units ----
// The byte position of code-point index `index` (str) or byte index (bytes, bytearray); with `is_slice` an
// index beyond either end clamps, otherwise it raises IndexError.
const uint8_t *str_index_to_ptr(
    const hv_obj_type_t *type, const uint8_t *self_data, size_t self_len, hv_obj_t index, bool is_slice);
// The code-point index of position p in the str text data[0, len).
size_t str_char_index_of(const uint8_t *data, size_t len, const uint8_t *p);
// The binary operator of str and bytes.
hv_obj_t hv_obj_str_binary_op(hv_binary_op_t op, hv_obj_t lhs_in, hv_obj_t rhs_in);
// The buffer slot of str and bytes (read only).
hv_int_t hv_obj_str_get_buffer(hv_obj_t self_in, hv_buffer_info_t *bufinfo, hv_uint_t flags);
// `format % args`, the result of the format's kind.
hv_obj_t hv_obj_str_modulo_format(hv_obj_t pattern, hv_obj_t args_in);
// Expands the str.format text [str, top) into `result`. `args` are the positional arguments (without the
// format itself); *arg_i is the next automatic position, -1 once a field was numbered by hand.
void hv_obj_str_format_helper(vstr_t *result, const char *str, const char *top, int *arg_i, size_t n_args,
    const hv_obj_t *args, hv_map_t *kwargs);
// The str.format method, any positional and keyword arguments.
hv_obj_t hv_obj_str_format(size_t n_args, const hv_obj_t *args, hv_map_t *kwargs);

// The method namespaces, fixed maps over one shared table (bytearray sees all of it, bytes from `hex`
// on, str the common part and `encode`).
extern const hv_obj_dict_t hv_obj_str_locals_dict;
extern const hv_obj_dict_t hv_obj_bytes_locals_dict;
extern const hv_obj_dict_t hv_obj_bytearray_locals_dict;

// The str unit's slots (defined with the unicode handling).
void uni_print(const hv_print_t *print, hv_obj_t self_in, hv_print_kind_t kind);
hv_obj_t uni_unary_op(hv_unary_op_t op, hv_obj_t self_in);
hv_obj_t str_subscr(hv_obj_t self_in, hv_obj_t index, hv_obj_t value);
hv_obj_t str_getiter(hv_obj_t self_in, hv_obj_iter_buf_t *iter_buf);
hv_obj_t hv_obj_str_make_new(const hv_obj_type_t *type, size_t n_args, size_t n_kw, const hv_obj_t *args);
