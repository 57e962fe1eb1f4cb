// The portable layer of the msgpack module: one MessagePack item written to or read from a stream, and the
// extension-type record.
#pragma once

#include "py/obj.h"

// An extension item: a code and the data (any object with a readable buffer when packed). `code` lies in
// -128..127; codes below 0 come only from unpacking, Python code can set 0..127 only.
typedef struct mod_msgpack_extype_obj_t {
    hv_obj_base_t base;
    int32_t code;
    hv_obj_t data;
} mod_msgpack_extype_obj_t;

extern const hv_obj_type_t mod_msgpack_exttype_type;

hv_obj_t mod_msgpack_exttype_new(int32_t code, hv_obj_t data);

// Writes one encoded item to `stream` (which has a write operation). `default_fn` is None or a function
// called once for an object that has no encoding, its result packed without it.
void common_hal_msgpack_pack(hv_obj_t obj, hv_obj_t stream, hv_obj_t default_fn);
// Reads one encoded item from `stream` (which has a read operation). `ext_hook` is None or a function
// called with (code, data) for each extension item; arrays become lists when `use_list`, else tuples.
hv_obj_t common_hal_msgpack_unpack(hv_obj_t stream, hv_obj_t ext_hook, bool use_list);
