// Fuzz target: arbitrary bytes through zlib.decompress (shared-module/zlib/decompress.cpp over the zlib
// library) on a fresh collected heap of 256 KiB for every input. The first byte picks the header kind and
// window rule (wbits), the rest is the stream. A stream inflates to a bytearray, or fails with ValueError
// carrying a negative code, or with MemoryError once its output outgrows the heap (a decompression bomb);
// anything else, a crash, a hang or a sanitizer report is a finding.
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include "py/nlr.h"
#include "py/objarray.h"
#include "py/objexcept.h"
#include "py/runtime.h"
#include "shared-module/zlib/decompress.h"
#include "tests/fuzz/fuzz_interpreter.h"

namespace fi = fuzz_interpreter;

namespace {

constexpr hv_int_t WBITS[] = {0, 15, 8, 31, 16, 47, -15, -9};

// ValueError(negative int) or MemoryError: the two ways a stream may be refused.
bool is_refusal(hv_obj_t exc) {
    if (hv_obj_exception_match(exc, HV_OBJ_FROM_PTR(&hv_type_MemoryError))) {
        return true;
    }
    if (!hv_obj_exception_match(exc, HV_OBJ_FROM_PTR(&hv_type_ValueError))) {
        return false;
    }
    hv_obj_tuple_t *args = ((hv_obj_exception_t *)HV_OBJ_TO_PTR(exc))->args;
    return args->len == 1 && hv_obj_is_small_int(args->items[0]) && HV_OBJ_SMALL_INT_VALUE(args->items[0]) < 0;
}

}  // namespace

// The handler's own frame is left out of UndefinedBehaviorSanitizer: with its checks, the 32-bit compiler's
// frame for this function does not survive the built-in setjmp's second return (the locals read as garbage
// after a jump). The code under test keeps every check.
extern "C" __attribute__((no_sanitize("undefined"))) int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size == 0) {
        return 0;
    }
    fi::begin();
    hv_init();
    // The inflater reads the caller's buffer in place: a copy of exactly the stream's bytes lets the
    // sanitizer see any read past its end.
    size_t len = size - 1;
    uint8_t *stream = (uint8_t *)malloc(len == 0 ? 1 : len);
    memcpy(stream, data + 1, len);
    nlr_buf_t nlr;
    if (nlr_push(&nlr) == 0) {
        hv_obj_t out = shared_module_zlib_decompress(stream, len, WBITS[data[0] % HV_ARRAY_SIZE(WBITS)]);
        if (!hv_obj_is_type(out, &hv_type_bytearray)) {
            abort();
        }
        // Every byte of the answer is read, so a length beyond its buffer shows.
        hv_obj_array_t *array = (hv_obj_array_t *)HV_OBJ_TO_PTR(out);
        volatile uint8_t sum = 0;
        for (size_t i = 0; i < array->len; i++) {
            sum = (uint8_t)(sum + ((const uint8_t *)array->items)[i]);
        }
        nlr_pop();
    } else {
        fi::after_raise();
        if (!is_refusal(HV_OBJ_FROM_PTR(nlr.ret_val))) {
            abort();
        }
    }
    free(stream);
    hv_deinit();
    fi::end();
    return 0;
}
