// hashlib.Hash: a running digest, made by hashlib.new.
#pragma once

#include "py/obj.h"

extern const hv_obj_type_t hashlib_hash_type;

// Feeds the readable buffer `data` to the digest `self`.
void hashlib_hash_feed(hv_obj_t self, hv_obj_t data);
