// The object word and the type record: how every Python value is represented.
//
// A value is one 32-bit word, hv_obj_t. The low bits of the word say what it holds; the tests are applied in
// this order:
//
//   bit 0 = 1                               small integer: value = word >> 1 (arithmetic), -2^30 .. 2^30 - 1
//   bits 0-1 = 00                           pointer to a 4-byte aligned record that starts with hv_obj_base_t
//   bits 0-3 = 0110, bits 23-31 = 0         interned string q: word = (q << 4) | 6, q below 2^19
//   bits 0-3 = 1110, bits 23-31 = 0         immediate v: word = (v << 4) | 14; None = 14, False = 30, True = 62
//   otherwise (bits 0-1 = 10)               single-precision float with its two lowest mantissa bits dropped
//
// Floats are boxed by adding 0x80800000 to the float's bits (low two bits replaced by 10). With this offset
// no finite float and no infinity lands on the interned-string or immediate form; NaNs, which could, are all
// boxed to one canonical quiet NaN word (0x00400002). Unboxing refills the two lost mantissa bits with the
// two bits above them, so floats whose low mantissa bits repeat bits 2-3 round-trip exactly (1.0 does).
//
// Two words are never Python values: HV_OBJ_NULL (0: no value, also the end of iteration) and
// HV_OBJ_SENTINEL (4: "load" for subscription, "use the default" for arguments).
//
// A type record is constant data: base, 16 flag bits, the name's qstr and twelve one-byte slot indices into a
// packed array holding only the slots the type has (index i means slots[i - 1], 0 means absent). Define one
// with HV_DEFINE_CONST_OBJ_TYPE; read slots with HV_OBJ_TYPE_HAS_SLOT / HV_OBJ_TYPE_GET_SLOT.
#pragma once

#include <initializer_list>
#include <stdarg.h>
#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include "py/misc.h"
#include "py/qstr.h"

typedef void *hv_obj_t;
typedef const void *hv_const_obj_t;
typedef intptr_t hv_int_t;    // machine integer (32 bits)
typedef uintptr_t hv_uint_t;  // unsigned machine integer
typedef float hv_float_t;     // floats are single precision

static_assert(sizeof(hv_obj_t) == 4, "the object word is 32 bits");

struct hv_print_t;
struct hv_obj_type_t;

// ---- The word ----

inline hv_uint_t hv_obj_word(hv_const_obj_t o) { return (hv_uint_t)o; }
#define HV_OBJ_FROM_WORD(w) ((hv_obj_t)(hv_uint_t)(w))
#define HV_OBJ_FROM_PTR(p) ((hv_obj_t)(p))
#define HV_OBJ_TO_PTR(o) ((void *)(o))

#define HV_OBJ_NULL (HV_OBJ_FROM_WORD(0))
#define HV_OBJ_SENTINEL (HV_OBJ_FROM_WORD(4))
#define HV_OBJ_STOP_ITERATION HV_OBJ_NULL

inline bool hv_obj_is_small_int(hv_const_obj_t o) { return (hv_obj_word(o) & 1) != 0; }
inline bool hv_obj_is_obj(hv_const_obj_t o) {  // a pointer to a record (the null word included)
    return (hv_obj_word(o) & 3) == 0;
}
inline bool hv_obj_is_qstr(hv_const_obj_t o) { return (hv_obj_word(o) & 0xFF80000F) == 6; }
inline bool hv_obj_is_immediate_obj(hv_const_obj_t o) { return (hv_obj_word(o) & 0xFF80000F) == 14; }
inline bool hv_obj_is_qstr_or_immediate(hv_const_obj_t o) { return (hv_obj_word(o) & 0xFF800007) == 6; }
inline bool hv_obj_is_float(hv_const_obj_t o) { return (hv_obj_word(o) & 3) == 2 && !hv_obj_is_qstr_or_immediate(o); }

// Small integers.
inline constexpr hv_int_t HV_SMALL_INT_MIN = -(hv_int_t)1 << 30;       // -1073741824
inline constexpr hv_int_t HV_SMALL_INT_MAX = ((hv_int_t)1 << 30) - 1;  // 1073741823
inline bool hv_small_int_fits(hv_int_t v) { return (((hv_uint_t)v ^ ((hv_uint_t)v << 1)) & 0x80000000u) == 0; }
inline hv_obj_t hv_obj_new_small_int(hv_int_t v) { return HV_OBJ_FROM_WORD(((hv_uint_t)v << 1) | 1); }
inline hv_int_t hv_obj_small_int_value(hv_const_obj_t o) { return (hv_int_t)hv_obj_word(o) >> 1; }
#define HV_OBJ_NEW_SMALL_INT(v) (hv_obj_new_small_int(v))
#define HV_OBJ_SMALL_INT_VALUE(o) (hv_obj_small_int_value(o))
#define HV_SMALL_INT_FITS(v) (hv_small_int_fits(v))

// Interned strings.
inline hv_obj_t hv_obj_new_qstr(qstr q) { return HV_OBJ_FROM_WORD(((hv_uint_t)q << 4) | 6); }
inline qstr hv_obj_qstr_value(hv_const_obj_t o) { return hv_obj_word(o) >> 4; }
#define HV_OBJ_NEW_QSTR(q) (hv_obj_new_qstr(q))
#define HV_OBJ_QSTR_VALUE(o) (hv_obj_qstr_value(o))

// Immediates.
#define HV_OBJ_NEW_IMMEDIATE_OBJ(v) (HV_OBJ_FROM_WORD(((hv_uint_t)(v) << 4) | 14))
#define hv_const_none (HV_OBJ_NEW_IMMEDIATE_OBJ(0))
#define hv_const_false (HV_OBJ_NEW_IMMEDIATE_OBJ(1))
#define hv_const_true (HV_OBJ_NEW_IMMEDIATE_OBJ(3))
inline hv_obj_t hv_obj_new_bool(bool b) { return b ? hv_const_true : hv_const_false; }

// Floats.
inline constexpr uint32_t HV_OBJ_FLOAT_NAN_WORD = 0x00400002;
inline hv_obj_t hv_obj_new_float(hv_float_t f) {
    if (f != f) {
        return HV_OBJ_FROM_WORD(HV_OBJ_FLOAT_NAN_WORD);
    }
    uint32_t bits;
    memcpy(&bits, &f, sizeof bits);
    return HV_OBJ_FROM_WORD(((bits & ~3u) | 2u) + 0x80800000u);
}
inline hv_float_t hv_obj_float_get(hv_const_obj_t o) {
    uint32_t w = hv_obj_word(o);
    uint32_t bits = ((w + 0x7F800000u) & ~3u) | ((w >> 2) & 3u);
    hv_float_t f;
    memcpy(&f, &bits, sizeof f);
    return f;
}

// ---- Records ----

typedef struct hv_obj_base_t {
    const struct hv_obj_type_t *type;
} hv_obj_base_t;

// False for the null word.
inline bool hv_obj_is_type(hv_const_obj_t o, const struct hv_obj_type_t *t) {
    return hv_obj_is_obj(o) && o != nullptr && ((const hv_obj_base_t *)o)->type == t;
}

// Print kinds.
typedef enum {
    PRINT_STR = 0,
    PRINT_REPR = 1,
    PRINT_EXC = 2,
    PRINT_JSON = 3,
    PRINT_RAW = 4,
    PRINT_EXC_SUBCLASS = 0x80,
} hv_print_kind_t;

// Unary operators, in this fixed order.
typedef enum {
    HV_UNARY_OP_POSITIVE,
    HV_UNARY_OP_NEGATIVE,
    HV_UNARY_OP_INVERT,
    HV_UNARY_OP_NOT,
    HV_UNARY_OP_BOOL,  // answers True/False
    HV_UNARY_OP_LEN,   // answers a small integer
    HV_UNARY_OP_HASH,
    HV_UNARY_OP_ABS,
    HV_UNARY_OP_INT_MAYBE,      // an int or HV_OBJ_NULL
    HV_UNARY_OP_FLOAT_MAYBE,    // a float or HV_OBJ_NULL
    HV_UNARY_OP_COMPLEX_MAYBE,  // a complex or HV_OBJ_NULL
    HV_UNARY_OP_SIZEOF,
    HV_UNARY_OP_NUM_BYTECODE = HV_UNARY_OP_NOT + 1,
} hv_unary_op_t;

// Binary operators, in this fixed order: in-place = plain - 13, reverse = plain + 15.
typedef enum {
    HV_BINARY_OP_LESS,
    HV_BINARY_OP_MORE,
    HV_BINARY_OP_EQUAL,
    HV_BINARY_OP_LESS_EQUAL,
    HV_BINARY_OP_MORE_EQUAL,
    HV_BINARY_OP_NOT_EQUAL,
    HV_BINARY_OP_IN,
    HV_BINARY_OP_IS,
    HV_BINARY_OP_EXCEPTION_MATCH,
    HV_BINARY_OP_INPLACE_OR,
    HV_BINARY_OP_INPLACE_XOR,
    HV_BINARY_OP_INPLACE_AND,
    HV_BINARY_OP_INPLACE_LSHIFT,
    HV_BINARY_OP_INPLACE_RSHIFT,
    HV_BINARY_OP_INPLACE_ADD,
    HV_BINARY_OP_INPLACE_SUBTRACT,
    HV_BINARY_OP_INPLACE_MULTIPLY,
    HV_BINARY_OP_INPLACE_MAT_MULTIPLY,
    HV_BINARY_OP_INPLACE_FLOOR_DIVIDE,
    HV_BINARY_OP_INPLACE_TRUE_DIVIDE,
    HV_BINARY_OP_INPLACE_MODULO,
    HV_BINARY_OP_INPLACE_POWER,
    HV_BINARY_OP_OR,
    HV_BINARY_OP_XOR,
    HV_BINARY_OP_AND,
    HV_BINARY_OP_LSHIFT,
    HV_BINARY_OP_RSHIFT,
    HV_BINARY_OP_ADD,
    HV_BINARY_OP_SUBTRACT,
    HV_BINARY_OP_MULTIPLY,
    HV_BINARY_OP_MAT_MULTIPLY,
    HV_BINARY_OP_FLOOR_DIVIDE,
    HV_BINARY_OP_TRUE_DIVIDE,
    HV_BINARY_OP_MODULO,
    HV_BINARY_OP_POWER,
    HV_BINARY_OP_DIVMOD,
    HV_BINARY_OP_CONTAINS,
    HV_BINARY_OP_REVERSE_OR,
    HV_BINARY_OP_REVERSE_XOR,
    HV_BINARY_OP_REVERSE_AND,
    HV_BINARY_OP_REVERSE_LSHIFT,
    HV_BINARY_OP_REVERSE_RSHIFT,
    HV_BINARY_OP_REVERSE_ADD,
    HV_BINARY_OP_REVERSE_SUBTRACT,
    HV_BINARY_OP_REVERSE_MULTIPLY,
    HV_BINARY_OP_REVERSE_MAT_MULTIPLY,
    HV_BINARY_OP_REVERSE_FLOOR_DIVIDE,
    HV_BINARY_OP_REVERSE_TRUE_DIVIDE,
    HV_BINARY_OP_REVERSE_MODULO,
    HV_BINARY_OP_REVERSE_POWER,
    HV_BINARY_OP_NOT_IN,
    HV_BINARY_OP_IS_NOT,
} hv_binary_op_t;
static_assert(HV_BINARY_OP_REVERSE_POWER == 49 && HV_BINARY_OP_IS_NOT == 51, "binary operator numbering");
static_assert(HV_BINARY_OP_ADD - 13 == HV_BINARY_OP_INPLACE_ADD && HV_BINARY_OP_ADD + 15 == HV_BINARY_OP_REVERSE_ADD,
    "in-place and reverse operators sit at fixed distances");

// Type flags.
enum : uint16_t {
    TYPEFLAG_SUBCLASSED = 0x0001,
    TYPEFLAG_SPECIAL_ACCESSORS = 0x0002,
    TYPEFLAG_EQ_IRREFLEXIVE = 0x0004,
    TYPEFLAG_EQ_ACROSS_TYPES = 0x0008,
    TYPEFLAG_EQ_HAS_NE = 0x0010,
    TYPEFLAG_METHOD_BINDING = 0x0020,
    TYPEFLAG_NATIVE_FUNCTION = 0x0040,
    TYPEFLAG_ITER_IS_NEXT = 0x0080,
    TYPEFLAG_ITER_IS_PAIR = 0x0100,
    TYPEFLAG_ITER_IS_STREAM = 0x0180,  // both bits
    TYPEFLAG_USER_CLASS = 0x0200,
    TYPEFLAG_STACK_SLICE_OK = 0x0400,
    TYPEFLAG_JSON = 0x0800,
};

// The caller-provided iterator buffer: enough for simple iterators without heap allocation.
typedef struct hv_obj_iter_buf_t {
    hv_obj_base_t base;
    hv_obj_t buf[3];
} hv_obj_iter_buf_t;
#define HV_OBJ_ITER_BUF_NSLOTS ((sizeof(hv_obj_iter_buf_t) + sizeof(hv_obj_t) - 1) / sizeof(hv_obj_t))

// Buffer access.
typedef struct hv_buffer_info_t {
    void *buf;
    size_t len;  // bytes
    int typecode;
} hv_buffer_info_t;
enum : unsigned {
    HV_BUFFER_READ = 1,
    HV_BUFFER_WRITE = 2,
    HV_BUFFER_RW = 3,
    HV_BUFFER_RAISE_IF_UNSUPPORTED = 4,
};

// Slot signatures.
typedef hv_obj_t (*hv_make_new_fun_t)(
    const struct hv_obj_type_t *type, size_t n_args, size_t n_kw, const hv_obj_t *args);
typedef void (*hv_print_fun_t)(const struct hv_print_t *print, hv_obj_t o, hv_print_kind_t kind);
typedef hv_obj_t (*hv_call_fun_t)(hv_obj_t fun, size_t n_args, size_t n_kw, const hv_obj_t *args);
typedef hv_obj_t (*hv_unary_op_fun_t)(hv_unary_op_t op, hv_obj_t o);
typedef hv_obj_t (*hv_binary_op_fun_t)(hv_binary_op_t op, hv_obj_t lhs, hv_obj_t rhs);
typedef void (*hv_attr_fun_t)(hv_obj_t self, qstr attr, hv_obj_t *dest);
typedef hv_obj_t (*hv_subscr_fun_t)(hv_obj_t self, hv_obj_t index, hv_obj_t value);
typedef hv_obj_t (*hv_getiter_fun_t)(hv_obj_t self, hv_obj_iter_buf_t *iter_buf);
typedef hv_obj_t (*hv_fun_1_t)(hv_obj_t);
typedef hv_fun_1_t hv_iternext_fun_t;
typedef hv_int_t (*hv_buffer_fun_t)(hv_obj_t o, hv_buffer_info_t *bufinfo, hv_uint_t flags);

typedef struct hv_getiter_iternext_custom_t {
    hv_getiter_fun_t getiter;
    hv_iternext_fun_t iternext;
} hv_getiter_iternext_custom_t;

// The type record's header, shared by every record that is a type: the object header, flags, the name's
// qstr, and for each optional slot its index + 1 in `slots` (0 when the type has no such slot).
#define HV_OBJ_TYPE_HEADER \
    hv_obj_base_t base; /* hv_type_type for every static type */ \
    uint16_t flags; \
    uint16_t name; /* qstr of the type's name */ \
    uint8_t slot_index_make_new; \
    uint8_t slot_index_print; \
    uint8_t slot_index_call; \
    uint8_t slot_index_unary_op; \
    uint8_t slot_index_binary_op; \
    uint8_t slot_index_attr; \
    uint8_t slot_index_subscr; \
    uint8_t slot_index_iter; \
    uint8_t slot_index_buffer; \
    uint8_t slot_index_protocol; \
    uint8_t slot_index_parent; \
    uint8_t slot_index_locals_dict;

// The type record. Static records are built with HV_DEFINE_CONST_OBJ_TYPE; a record with k slots takes
// 20 + 4k bytes.
typedef struct hv_obj_type_t {
    HV_OBJ_TYPE_HEADER
    const void *slots[];
} hv_obj_type_t;
static_assert(sizeof(hv_obj_type_t) == 20, "a type record is 20 bytes before its slots");

inline constexpr size_t HV_OBJ_TYPE_NUM_SLOTS = 12;
// A type record with room for every slot (classes made at run time).
typedef struct hv_obj_full_type_t {
    HV_OBJ_TYPE_HEADER
    const void *slots[HV_OBJ_TYPE_NUM_SLOTS];
} hv_obj_full_type_t;
static_assert(sizeof(hv_obj_full_type_t) == 20 + 4 * HV_OBJ_TYPE_NUM_SLOTS, "full type record layout");

struct hv_obj_dict_t;

// The C type of each slot, for the accessors below.
#define HV_SLOT_TYPE_make_new hv_make_new_fun_t
#define HV_SLOT_TYPE_print hv_print_fun_t
#define HV_SLOT_TYPE_call hv_call_fun_t
#define HV_SLOT_TYPE_unary_op hv_unary_op_fun_t
#define HV_SLOT_TYPE_binary_op hv_binary_op_fun_t
#define HV_SLOT_TYPE_attr hv_attr_fun_t
#define HV_SLOT_TYPE_subscr hv_subscr_fun_t
#define HV_SLOT_TYPE_iter const void *  // meaning set by the TYPEFLAG_ITER_* flags
#define HV_SLOT_TYPE_buffer hv_buffer_fun_t
#define HV_SLOT_TYPE_protocol const void *
#define HV_SLOT_TYPE_parent const void *  // a type record, or a tuple of base types
#define HV_SLOT_TYPE_locals_dict struct hv_obj_dict_t *

#define HV_OBJ_TYPE_HAS_SLOT(t, f) ((t)->slot_index_##f != 0)
#define HV_OBJ_TYPE_GET_SLOT(t, f) ((HV_SLOT_TYPE_##f)(t)->slots[(t)->slot_index_##f - 1])
#define HV_OBJ_TYPE_GET_SLOT_OR_NULL(t, f) \
    (HV_OBJ_TYPE_HAS_SLOT(t, f) ? HV_OBJ_TYPE_GET_SLOT(t, f) : (HV_SLOT_TYPE_##f)NULL)
// For records made at run time (hv_obj_full_type_t): puts slot `f` at position n (0-based).
#define HV_OBJ_TYPE_SET_SLOT(t, f, val, n) \
    do { \
        (t)->slot_index_##f = (uint8_t)((n) + 1); \
        (t)->slots[(n)] = (const void *)(val); \
    } while (0)
#define HV_OBJ_TYPE_OFFSETOF_SLOT(f) (offsetof(hv_obj_type_t, slot_index_##f))

// ---- Defining a constant type record ----
//
//   HV_DEFINE_CONST_OBJ_TYPE(hv_type_bool, HV_QSTR_bool, TYPEFLAG_EQ_ACROSS_TYPES | TYPEFLAG_JSON,
//       make_new, bool_make_new, print, bool_print, unary_op, bool_unary_op, binary_op, bool_binary_op);
//
// Slots are given as name/value pairs, each name at most once, up to all twelve; they are stored packed in
// the order given. Function slots are checked against their signature. The record has internal linkage
// unless an `extern const hv_obj_type_t` declaration of it is in scope (a header, for a public type).
// clang-format off
enum hv_slot_id_t : uint8_t {
    HV_SLOT_make_new, HV_SLOT_print, HV_SLOT_call, HV_SLOT_unary_op, HV_SLOT_binary_op, HV_SLOT_attr,
    HV_SLOT_subscr, HV_SLOT_iter, HV_SLOT_buffer, HV_SLOT_protocol, HV_SLOT_parent, HV_SLOT_locals_dict,
};
// clang-format on

#define HV_SLOT_CAST_make_new(v) ((const void *)static_cast<hv_make_new_fun_t>(v))
#define HV_SLOT_CAST_print(v) ((const void *)static_cast<hv_print_fun_t>(v))
#define HV_SLOT_CAST_call(v) ((const void *)static_cast<hv_call_fun_t>(v))
#define HV_SLOT_CAST_unary_op(v) ((const void *)static_cast<hv_unary_op_fun_t>(v))
#define HV_SLOT_CAST_binary_op(v) ((const void *)static_cast<hv_binary_op_fun_t>(v))
#define HV_SLOT_CAST_attr(v) ((const void *)static_cast<hv_attr_fun_t>(v))
#define HV_SLOT_CAST_subscr(v) ((const void *)static_cast<hv_subscr_fun_t>(v))
#define HV_SLOT_CAST_iter(v) ((const void *)(v))
#define HV_SLOT_CAST_buffer(v) ((const void *)static_cast<hv_buffer_fun_t>(v))
#define HV_SLOT_CAST_protocol(v) ((const void *)(v))
#define HV_SLOT_CAST_parent(v) ((const void *)(v))
#define HV_SLOT_CAST_locals_dict(v) ((const void *)(v))

#define HV_SLOTS_ID_2(a, av) HV_SLOT_##a
#define HV_SLOTS_ID_4(a, av, ...) HV_SLOT_##a, HV_SLOTS_ID_2(__VA_ARGS__)
#define HV_SLOTS_ID_6(a, av, ...) HV_SLOT_##a, HV_SLOTS_ID_4(__VA_ARGS__)
#define HV_SLOTS_ID_8(a, av, ...) HV_SLOT_##a, HV_SLOTS_ID_6(__VA_ARGS__)
#define HV_SLOTS_ID_10(a, av, ...) HV_SLOT_##a, HV_SLOTS_ID_8(__VA_ARGS__)
#define HV_SLOTS_ID_12(a, av, ...) HV_SLOT_##a, HV_SLOTS_ID_10(__VA_ARGS__)
#define HV_SLOTS_ID_14(a, av, ...) HV_SLOT_##a, HV_SLOTS_ID_12(__VA_ARGS__)
#define HV_SLOTS_ID_16(a, av, ...) HV_SLOT_##a, HV_SLOTS_ID_14(__VA_ARGS__)
#define HV_SLOTS_ID_18(a, av, ...) HV_SLOT_##a, HV_SLOTS_ID_16(__VA_ARGS__)
#define HV_SLOTS_ID_20(a, av, ...) HV_SLOT_##a, HV_SLOTS_ID_18(__VA_ARGS__)
#define HV_SLOTS_ID_22(a, av, ...) HV_SLOT_##a, HV_SLOTS_ID_20(__VA_ARGS__)
#define HV_SLOTS_ID_24(a, av, ...) HV_SLOT_##a, HV_SLOTS_ID_22(__VA_ARGS__)
#define HV_SLOTS_VAL_2(a, av) HV_SLOT_CAST_##a(av)
#define HV_SLOTS_VAL_4(a, av, ...) HV_SLOT_CAST_##a(av), HV_SLOTS_VAL_2(__VA_ARGS__)
#define HV_SLOTS_VAL_6(a, av, ...) HV_SLOT_CAST_##a(av), HV_SLOTS_VAL_4(__VA_ARGS__)
#define HV_SLOTS_VAL_8(a, av, ...) HV_SLOT_CAST_##a(av), HV_SLOTS_VAL_6(__VA_ARGS__)
#define HV_SLOTS_VAL_10(a, av, ...) HV_SLOT_CAST_##a(av), HV_SLOTS_VAL_8(__VA_ARGS__)
#define HV_SLOTS_VAL_12(a, av, ...) HV_SLOT_CAST_##a(av), HV_SLOTS_VAL_10(__VA_ARGS__)
#define HV_SLOTS_VAL_14(a, av, ...) HV_SLOT_CAST_##a(av), HV_SLOTS_VAL_12(__VA_ARGS__)
#define HV_SLOTS_VAL_16(a, av, ...) HV_SLOT_CAST_##a(av), HV_SLOTS_VAL_14(__VA_ARGS__)
#define HV_SLOTS_VAL_18(a, av, ...) HV_SLOT_CAST_##a(av), HV_SLOTS_VAL_16(__VA_ARGS__)
#define HV_SLOTS_VAL_20(a, av, ...) HV_SLOT_CAST_##a(av), HV_SLOTS_VAL_18(__VA_ARGS__)
#define HV_SLOTS_VAL_22(a, av, ...) HV_SLOT_CAST_##a(av), HV_SLOTS_VAL_20(__VA_ARGS__)
#define HV_SLOTS_VAL_24(a, av, ...) HV_SLOT_CAST_##a(av), HV_SLOTS_VAL_22(__VA_ARGS__)
#define HV_SLOTS_NARG_(_1, _2, _3, _4, _5, _6, _7, _8, _9, _10, _11, _12, _13, _14, _15, _16, _17, _18, _19, _20, _21, \
    _22, _23, _24, N, ...) \
    N
#define HV_SLOTS_NARG(...) \
    HV_SLOTS_NARG_( \
        __VA_ARGS__, 24, 23, 22, 21, 20, 19, 18, 17, 16, 15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0)
#define HV_SLOTS_CAT_(a, b) a##b
#define HV_SLOTS_CAT(a, b) HV_SLOTS_CAT_(a, b)
#define HV_SLOTS_IDS(...) __VA_OPT__(HV_SLOTS_CAT(HV_SLOTS_ID_, HV_SLOTS_NARG(__VA_ARGS__))(__VA_ARGS__))
#define HV_SLOTS_VALS(...) __VA_OPT__(HV_SLOTS_CAT(HV_SLOTS_VAL_, HV_SLOTS_NARG(__VA_ARGS__))(__VA_ARGS__))
#define HV_SLOT_INDEX(f, ...) hv_slot_index_of(HV_SLOT_##f, {HV_SLOTS_IDS(__VA_ARGS__)})

#define HV_DEFINE_CONST_OBJ_TYPE(var, name_qstr, type_flags, ...) \
    const hv_obj_type_t var = { \
        {&hv_type_type}, \
        (uint16_t)(type_flags), \
        (uint16_t)(name_qstr), \
        HV_SLOT_INDEX(make_new, __VA_ARGS__), \
        HV_SLOT_INDEX(print, __VA_ARGS__), \
        HV_SLOT_INDEX(call, __VA_ARGS__), \
        HV_SLOT_INDEX(unary_op, __VA_ARGS__), \
        HV_SLOT_INDEX(binary_op, __VA_ARGS__), \
        HV_SLOT_INDEX(attr, __VA_ARGS__), \
        HV_SLOT_INDEX(subscr, __VA_ARGS__), \
        HV_SLOT_INDEX(iter, __VA_ARGS__), \
        HV_SLOT_INDEX(buffer, __VA_ARGS__), \
        HV_SLOT_INDEX(protocol, __VA_ARGS__), \
        HV_SLOT_INDEX(parent, __VA_ARGS__), \
        HV_SLOT_INDEX(locals_dict, __VA_ARGS__), \
        {HV_SLOTS_VALS(__VA_ARGS__)}, \
    }

// 1-based position of `id` among the slots present, 0 if absent; a slot named twice does not compile
// (the never-defined function below cannot run at compile time).
int hv_type_slot_given_twice(void);
consteval uint8_t hv_slot_index_of(hv_slot_id_t id, std::initializer_list<int> present) {
    uint8_t index = 0, pos = 0;
    for (int p : present) {
        ++pos;
        if (p == id) {
            if (index != 0) {
                return (uint8_t)(hv_type_slot_given_twice(), 0);
            }
            index = pos;
        }
    }
    return index;
}

// ---- Built-in type records ----
// Those of this unit (obj.cpp) and those the generic operations below rely on (defined with their types).
extern const hv_obj_type_t hv_type_type;
extern const hv_obj_type_t hv_type_object;
extern const hv_obj_type_t hv_type_NoneType;
extern const hv_obj_type_t hv_type_bool;
extern const hv_obj_type_t hv_type_singleton;
extern const hv_obj_type_t hv_type_int;
extern const hv_obj_type_t hv_type_float;
extern const hv_obj_type_t hv_type_complex;
extern const hv_obj_type_t hv_type_str;
extern const hv_obj_type_t hv_type_bytes;
extern const hv_obj_type_t hv_type_tuple;
extern const hv_obj_type_t hv_type_list;
extern const hv_obj_type_t hv_type_dict;
extern const hv_obj_type_t hv_type_polymorph_iter;

// Singleton objects: Ellipsis and NotImplemented, compared by identity.
typedef struct hv_obj_singleton_t {
    hv_obj_base_t base;
    qstr name;
} hv_obj_singleton_t;
extern const hv_obj_singleton_t hv_const_ellipsis_obj;
extern const hv_obj_singleton_t hv_const_notimplemented_obj;
#define hv_const_ellipsis (HV_OBJ_FROM_PTR(&hv_const_ellipsis_obj))
#define hv_const_notimplemented (HV_OBJ_FROM_PTR(&hv_const_notimplemented_obj))

// Records of the core containers, shared with the code that implements them.
typedef struct hv_obj_tuple_t {
    hv_obj_base_t base;
    size_t len;
    hv_obj_t items[];  // len words, inline: the record takes 8 + 4 * len bytes
} hv_obj_tuple_t;
typedef struct hv_obj_list_t {
    hv_obj_base_t base;
    size_t alloc;  // slots in items
    size_t len;    // used slots; slots from len to alloc are kept zero
    hv_obj_t *items;
} hv_obj_list_t;
typedef struct hv_obj_str_t {  // str and bytes objects
    hv_obj_base_t base;
    size_t hash;          // the interned-string hash of the bytes; 0 = not computed yet
    size_t len;           // bytes
    const uint8_t *data;  // followed by one 0 byte for strings made by the interpreter
} hv_obj_str_t;
// The generic iterator over a type's length and subscription slots (hv_obj_generic_subscript_getiter).
typedef struct hv_obj_polymorph_iter_t {
    hv_obj_base_t base;
    hv_iternext_fun_t iternext;
} hv_obj_polymorph_iter_t;

// ---- Generic operations ----

const hv_obj_type_t *hv_obj_get_type(hv_const_obj_t o);
const char *hv_obj_get_type_str(hv_const_obj_t o);
inline qstr hv_obj_get_type_qstr(hv_const_obj_t o) { return hv_obj_get_type(o)->name; }

// Allocates a scanned heap block of `num_bytes` and stores `type` in its first word; raises MemoryError.
void *hv_obj_malloc_helper(size_t num_bytes, const hv_obj_type_t *type);
void *hv_obj_malloc_with_finaliser_helper(size_t num_bytes, const hv_obj_type_t *type);
#define hv_obj_malloc(struct_type, obj_type) ((struct_type *)hv_obj_malloc_helper(sizeof(struct_type), (obj_type)))
#define hv_obj_malloc_var(struct_type, var_field, var_type, var_num, obj_type) \
    ((struct_type *)hv_obj_malloc_helper( \
        m_var_size(offsetof(struct_type, var_field), sizeof(var_type), (var_num)), (obj_type)))
#define hv_obj_malloc_with_finaliser(struct_type, obj_type) \
    ((struct_type *)hv_obj_malloc_with_finaliser_helper(sizeof(struct_type), (obj_type)))

void hv_obj_print_helper(const struct hv_print_t *print, hv_obj_t o, hv_print_kind_t kind);
void hv_obj_print(hv_obj_t o, hv_print_kind_t kind);  // to sys.stdout
void hv_obj_print_exception(const struct hv_print_t *print, hv_obj_t exc);
void hv_obj_print_exception_with_limit(const struct hv_print_t *print, hv_obj_t exc, hv_int_t limit);

bool hv_obj_is_true(hv_obj_t o);
bool hv_obj_is_callable(hv_obj_t o);
hv_obj_t hv_obj_equal_not_equal(hv_binary_op_t op, hv_obj_t o1, hv_obj_t o2);
bool hv_obj_equal(hv_obj_t o1, hv_obj_t o2);

// Strings: an interned-string word or a str object.
inline bool hv_obj_is_str(hv_const_obj_t o) { return hv_obj_is_qstr(o) || hv_obj_is_type(o, &hv_type_str); }
bool hv_obj_str_equal(hv_obj_t s1, hv_obj_t s2);  // with the str type

hv_obj_t hv_obj_len_maybe(hv_obj_t o);  // HV_OBJ_NULL when the object has no length
hv_obj_t hv_obj_len(hv_obj_t o);
hv_obj_t hv_obj_subscr(hv_obj_t base, hv_obj_t index, hv_obj_t value);

hv_int_t hv_obj_get_int(hv_const_obj_t o);
bool hv_obj_get_int_maybe(hv_const_obj_t o, hv_int_t *value);
hv_int_t hv_obj_get_int_truncated(hv_const_obj_t o);
hv_float_t hv_obj_get_float(hv_obj_t o);
bool hv_obj_get_float_maybe(hv_obj_t o, hv_float_t *value);
void hv_obj_get_complex(hv_obj_t o, hv_float_t *real, hv_float_t *imag);
bool hv_obj_get_complex_maybe(hv_obj_t o, hv_float_t *real, hv_float_t *imag);

void hv_obj_get_array(hv_obj_t o, size_t *len, hv_obj_t **items);
void hv_obj_get_array_fixed_n(hv_obj_t o, size_t len, hv_obj_t **items);
size_t hv_get_index(const hv_obj_type_t *type, size_t len, hv_obj_t index, bool is_slice);
hv_obj_t hv_obj_id(hv_obj_t o);
bool hv_get_buffer(hv_obj_t o, hv_buffer_info_t *bufinfo, hv_uint_t flags);
void hv_get_buffer_raise(hv_obj_t o, hv_buffer_info_t *bufinfo, hv_uint_t flags);
hv_obj_t hv_obj_generic_subscript_getiter(hv_obj_t o, hv_obj_iter_buf_t *iter_buf);

hv_obj_t hv_identity(hv_obj_t o);
// True when `classinfo` is the type `object` itself or one of its ancestors (walks the parent slots).
bool hv_obj_is_subclass_fast(hv_const_obj_t object, hv_const_obj_t classinfo);

// ---- Provided by the built-in types, used by the core ----
hv_obj_t hv_obj_new_int(hv_int_t value);  // small integer when it fits, else an int object
hv_obj_t hv_obj_new_int_from_uint(hv_uint_t value);
hv_int_t hv_obj_int_get_checked(hv_const_obj_t o);  // OverflowError beyond a machine word
hv_int_t hv_obj_int_get_truncated(hv_const_obj_t o);
hv_float_t hv_obj_int_as_float_impl(hv_obj_t o);
int hv_obj_int_sign(hv_obj_t o);  // -1, 0 or 1
// Text of a small or big integer; see the integer type for the buffer contract.
char *hv_obj_int_formatted(char **buf, size_t *buf_size, size_t *fmt_size, hv_const_obj_t self_in, int base,
    const char *prefix, char base_char, char comma);
int hv_format_float(hv_float_t f, char *buf, size_t buf_size, char fmt, int prec, char sign);
void hv_obj_complex_get(hv_obj_t self_in, hv_float_t *real, hv_float_t *imag);
hv_obj_t hv_obj_new_tuple(size_t n, const hv_obj_t *items);
// With classes: the call slot of class instances, and whether an instance can be called.
hv_obj_t hv_obj_instance_call(hv_obj_t self_in, size_t n_args, size_t n_kw, const hv_obj_t *args);
bool hv_obj_instance_is_callable(hv_obj_t self_in);
// With the runtime: operators with the small-integer fast paths and the generic fallbacks.
hv_obj_t hv_unary_op(hv_unary_op_t op, hv_obj_t arg);
hv_obj_t hv_binary_op(hv_binary_op_t op, hv_obj_t lhs, hv_obj_t rhs);
