// Compiled-module files (.hvb): loading a module compiled ahead of time by hvb-cross.
//
// File layout (every multi-byte number is a var-uint):
//   header   'O', version 6, feature byte (bits 0..1 sub-version, bits 2..7 machine-code architecture),
//            bits in a small integer of the compiler
//   n_qstr, n_obj
//   n_qstr strings: v, then (bit 0 clear) v >> 1 bytes of text and a 0 byte; bit 0 set: static qstr v >> 1
//   n_obj objects: type byte (HV_PERSISTENT_OBJ_*), then its data
//   the module's raw code: kind_len (bits 0..1 kind 0, bit 2 children follow, bits 3.. block length), the
//            code block (py/emitglue.h), then, with bit 2, a child count and the children, recursively
//
// A file is outside input: everything in it is checked before any of it runs. Beyond the header checks the
// loader refuses, with ValueError "incompatible .hvb file", a file that ends early, a number that does not
// fit, an unknown object type, text that is not UTF-8, and a code block that could make the virtual machine
// read or write outside its records or take a value of a kind it does not expect (the verifier,
// py/hvb_verify.h, lists these checks).
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "py/bc.h"
#include "py/emitglue.h"
#include "py/hvb_verify.h"  // the checks of each code block, and the checked decoders hvb-cross walks code with
#include "py/reader.h"

inline constexpr uint8_t HV_PERSISTENT_MAGIC = 'O';
inline constexpr uint8_t HV_PERSISTENT_MAGIC_HALVYN = 'H';  // the interpreter family's own format
inline constexpr uint8_t HV_PERSISTENT_VERSION = 6;
inline constexpr uint8_t HV_PERSISTENT_SUB_VERSION = 3;
inline constexpr uint8_t HV_PERSISTENT_SMALL_INT_BITS = 31;

// Object type bytes of the constant table.
enum : uint8_t {
    HV_PERSISTENT_OBJ_NONE = 1,
    HV_PERSISTENT_OBJ_FALSE = 2,
    HV_PERSISTENT_OBJ_TRUE = 3,
    HV_PERSISTENT_OBJ_ELLIPSIS = 4,
    HV_PERSISTENT_OBJ_STR = 5,
    HV_PERSISTENT_OBJ_BYTES = 6,
    HV_PERSISTENT_OBJ_INT = 7,
    HV_PERSISTENT_OBJ_FLOAT = 8,
    HV_PERSISTENT_OBJ_COMPLEX = 9,
    HV_PERSISTENT_OBJ_TUPLE = 10,
};

// Limits beyond which a file is refused outright (far above what fits the board's memory).
inline constexpr size_t HV_PERSISTENT_MAX_TABLE = 0xffff;   // strings, constants, children, tuple items
inline constexpr size_t HV_PERSISTENT_MAX_CODE = 0xffff;    // bytes of one code block
inline constexpr size_t HV_PERSISTENT_MAX_DATA = 0xffffff;  // bytes of one constant's data

// What loading fills: `context` is the caller's module context (its type and globals are left alone, its
// constant tables are filled); `rc` receives the module's raw code.
typedef struct hv_compiled_module_t {
    hv_module_context_t *context;
    hv_raw_code_t *rc;
} hv_compiled_module_t;

// Loads a module from `reader` and closes the reader on every path. Raises ValueError for a refused file
// (messages above and in the header checks), MemoryError, or RuntimeError when nesting is too deep.
void hv_raw_code_load(hv_reader_t *reader, hv_compiled_module_t *cm);
// The same from a buffer the caller keeps alive while loading.
void hv_raw_code_load_mem(const uint8_t *buf, size_t len, hv_compiled_module_t *cm);
// The same from a file on the filesystem (raises OSError when it cannot be opened).
void hv_raw_code_load_file(qstr filename, hv_compiled_module_t *cm);
