// The last run's traceback text (see traceback.h).
#include "supervisor/shared/traceback.h"

#include <string.h>

#include "py/hvprint.h"
#include "py/runtime.h"
#include "supervisor/next_code.h"
#include "supervisor/port.h"

char *prev_traceback_string = nullptr;

namespace {
// A printer that only counts, and one that fills a fixed block (what does not fit is dropped).
void count_strn(void *data, const char *, size_t len) { *(size_t *)data += len; }
struct fixed_text {
    char *buf;
    size_t len;
    size_t cap;
};
void fixed_strn(void *data, const char *str, size_t len) {
    fixed_text *t = (fixed_text *)data;
    size_t room = t->cap - t->len;
    if (len > room) len = room;
    memcpy(t->buf + t->len, str, len);
    t->len += len;
}
}  // namespace

void supervisor_keep_traceback(hv_obj_t exception) {
    port_free(prev_traceback_string);
    prev_traceback_string = nullptr;
    if (exception == HV_OBJ_NULL || exception == HV_OBJ_FROM_PTR(&HV_STATE_VM(hv_reload_exception))) return;
    size_t n = 0;
    hv_print_t counter = {&n, count_strn};
    hv_obj_print_exception(&counter, exception);
    char *block = (char *)port_malloc(n + 1, false);
    if (block == nullptr) return;
    fixed_text text = {block, 0, n};
    hv_print_t filler = {&text, fixed_strn};
    hv_obj_print_exception(&filler, exception);
    block[text.len] = '\0';
    prev_traceback_string = block;
}
