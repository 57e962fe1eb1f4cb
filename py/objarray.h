// array.array, bytearray and memoryview: one record and one set of operations.
//
// Invariants of hv_obj_array_t:
// - typecode is a packing code of py/binary.h; for a memoryview bit 7 (HV_OBJ_ARRAY_TYPECODE_FLAG_RW) marks
//   a writable view and the code proper is typecode & 0x7F.
// - array and bytearray: items holds len + free elements, allocated without collector scanning (elements
//   are never pointers); free is the count of allocated but unused elements after len.
// - memoryview: items is the start of the owner's element storage (so a reachable view keeps it alive) and
//   free is the offset, in elements, of the view's first element; the view covers len elements from there.
// - a bytearray made by reference (hv_obj_new_bytearray_by_ref) has items in memory its maker owns.
#pragma once

#include "py/binary.h"
#include "py/obj.h"
#include "py/objfun.h"

inline constexpr uint8_t HV_OBJ_ARRAY_TYPECODE_FLAG_RW = 0x80;

typedef struct hv_obj_array_t {
    hv_obj_base_t base;
    size_t typecode : 8;
    size_t free : 24;
    size_t len;  // elements
    void *items;
} hv_obj_array_t;
static_assert(sizeof(hv_obj_array_t) == 16, "an array record is four words");

extern const hv_obj_type_t hv_type_array;
extern const hv_obj_type_t hv_type_bytearray;
extern const hv_obj_type_t hv_type_memoryview;

// append and extend, shared with the bytearray method table of the str unit.
extern const hv_obj_fun_builtin_fixed_t hv_obj_array_append_obj;
extern const hv_obj_fun_builtin_fixed_t hv_obj_array_extend_obj;
hv_obj_t hv_obj_array_append(hv_obj_t self_in, hv_obj_t arg);
hv_obj_t hv_obj_array_extend(hv_obj_t self_in, hv_obj_t arg_in);

// Constructors for native code.
hv_obj_t hv_obj_new_bytearray(size_t n, const void *items);  // a copy
hv_obj_t hv_obj_new_bytearray_of_zeros(size_t n);
hv_obj_t hv_obj_new_bytearray_by_ref(size_t n, void *items);  // no copy: the memory stays the caller's
hv_obj_t hv_obj_new_memoryview(uint8_t typecode, size_t nitems, void *items);
