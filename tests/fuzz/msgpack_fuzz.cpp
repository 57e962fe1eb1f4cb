// Fuzz target: arbitrary bytes through the MessagePack reader (shared-module/msgpack), on a fresh interpreter
// for every input. The first byte chooses lists or tuples for arrays; the rest is read item after item
// from a byte stream until it ends or fails, and every item read is packed again. ValueError, EOFError,
// UnicodeError, TypeError (an unhashable key), MemoryError and RuntimeError (too deep nesting) are
// answers; crashes, hangs and sanitizer reports are findings.
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>

#include "py/nlr.h"
#include "py/objmodule.h"
#include "py/objstr.h"
#include "py/runtime.h"
#include "shared-module/msgpack/__init__.h"
#include "tests/fuzz/fuzz_interpreter.h"

namespace fi = fuzz_interpreter;

extern const hv_obj_type_t hv_type_bytesio;

constexpr int MAX_ITEMS = 64;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size == 0) {
        return 0;
    }
    fi::begin();
    hv_init();
    nlr_buf_t nlr;
    if (nlr_push(&nlr) == 0) {
        bool use_list = (data[0] & 1) != 0;
        hv_obj_t in = hv_call_function_1(HV_OBJ_FROM_PTR(&hv_type_bytesio), hv_obj_new_bytes(data + 1, size - 1));
        hv_obj_t out = hv_call_function_0(HV_OBJ_FROM_PTR(&hv_type_bytesio));
        for (int i = 0; i < MAX_ITEMS; i++) {
            hv_obj_t item = common_hal_msgpack_unpack(in, hv_const_none, use_list);
            nlr_buf_t inner;
            if (nlr_push(&inner) == 0) {
                common_hal_msgpack_pack(item, out, hv_const_none);
                nlr_pop();
            } else {
                fi::after_raise();
            }
        }
        nlr_pop();
    } else {
        fi::after_raise();
    }
    hv_deinit();
    fi::end();
    return 0;
}
