// Fuzz target: arbitrary bytes through the JSON reader (extmod/modjson.cpp), on a fresh interpreter for
// every input: json.loads over the caller's buffer in place (an exact-size copy, so the sanitizer sees any
// read past its end), json.load through a byte stream, and json.dumps of whatever was read. ValueError,
// MemoryError and RuntimeError (printing a deeply nested result) are answers; crashes, hangs and sanitizer
// reports are findings.
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include "py/nlr.h"
#include "py/objarray.h"
#include "py/objmodule.h"
#include "py/objstr.h"
#include "py/runtime.h"
#include "tests/fuzz/fuzz_interpreter.h"

namespace fi = fuzz_interpreter;

extern const hv_obj_module_t hv_module_json;
extern const hv_obj_type_t hv_type_bytesio;

namespace {

hv_obj_t json_function(qstr name) { return hv_load_attr(HV_OBJ_FROM_PTR(&hv_module_json), name); }

// Runs one call; an exception is an answer.
void attempt(hv_obj_t fun, hv_obj_t arg) {
    nlr_buf_t nlr;
    if (nlr_push(&nlr) == 0) {
        hv_obj_t value = hv_call_function_1(fun, arg);
        hv_call_function_1(json_function(HV_QSTR_dumps), value);
        nlr_pop();
    } else {
        fi::after_raise();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    fi::begin();
    hv_init();
    uint8_t *copy = (uint8_t *)malloc(size == 0 ? 1 : size);
    memcpy(copy, data, size);
    nlr_buf_t nlr;
    if (nlr_push(&nlr) == 0) {
        attempt(json_function(HV_QSTR_loads), hv_obj_new_bytearray_by_ref(size, copy));
        hv_obj_t text = hv_obj_new_bytes(data, size);
        attempt(json_function(HV_QSTR_load), hv_call_function_1(HV_OBJ_FROM_PTR(&hv_type_bytesio), text));
        nlr_pop();
    } else {
        fi::after_raise();
    }
    free(copy);
    hv_deinit();
    fi::end();
    return 0;
}
