// Renders an audio source made by a Python program, buffer by buffer, as the audio output pulls it, and
// prints the samples: one line per buffer, "result: s0 s1 ...". The program (argv[1]) defines `source` and
// `buffers` (how many to pull), and may define `before(i)`, called before buffer i (to press or release
// notes, change properties or stop a source). With argv[2] = "split" a stereo source is read one channel
// at a time (single-channel output), each line then holding one channel's buffer as handed out.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>

#include "py/gc.h"
#include "py/hvprint.h"
#include "py/lexer.h"
#include "py/nlr.h"
#include "py/parse.h"
#include "py/runtime.h"
#include "py/stackctrl.h"
#include "shared-bindings/audiocore/__init__.h"
#include "tests/unit/heap/heap_fixture.h"

namespace {

constexpr size_t heap_bytes = 1024 * 1024;
constexpr size_t pystack_bytes = 16384;

std::string read_file(const char *path) {
    FILE *f = fopen(path, "rb");
    if (f == nullptr) {
        perror(path);
        exit(2);
    }
    std::string s;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, f)) > 0) {
        s.append(buf, n);
    }
    fclose(f);
    return s;
}

void print_buffer(const audiosample_base_t *fmt, audioio_get_buffer_result_t result, const uint8_t *buf, uint32_t len,
    size_t stride) {
    printf("%d:", (int)result);
    size_t bytes = fmt->bits_per_sample / 8;
    for (size_t i = 0; i + bytes <= len; i += bytes * stride) {
        int v;
        if (bytes == 1) {
            v = fmt->samples_signed ? (int8_t)buf[i] : buf[i];
        } else {
            uint16_t u;
            memcpy(&u, buf + i, 2);
            v = fmt->samples_signed ? (int16_t)u : u;
        }
        printf(" %d", v);
    }
    printf("\n");
}

void render(const std::string &src, bool split) {
    hv_lexer_t *lex = hv_lexer_new_from_str_len(qstr_from_str("render.py"), src.data(), src.size(), 0);
    hv_parse_compile_execute(lex, HV_PARSE_FILE_INPUT, hv_globals_get(), hv_locals_get());
    hv_obj_t source = hv_load_global(qstr_from_str("source"));
    hv_int_t buffers = hv_obj_get_int(hv_load_global(qstr_from_str("buffers")));
    hv_obj_t before = HV_OBJ_NULL;
    hv_map_elem_t *elem =
        hv_map_lookup(&hv_globals_get()->map, hv_obj_new_qstr(qstr_from_str("before")), HV_MAP_LOOKUP);
    if (elem != nullptr) {
        before = elem->value;
    }
    const audiosample_base_t *fmt = audiosample_base(source);
    bool single = split && fmt->channel_count == 2;
    audiosample_reset_buffer(source, single, 0);
    for (hv_int_t i = 0; i < buffers; i++) {
        if (before != HV_OBJ_NULL) {
            hv_call_function_1(before, HV_OBJ_NEW_SMALL_INT(i));
        }
        for (uint8_t channel = 0; channel < (single ? 2 : 1); channel++) {
            uint8_t *buf = nullptr;
            uint32_t len = 0;
            audioio_get_buffer_result_t result = audiosample_get_buffer(source, single, channel, &buf, &len);
            print_buffer(fmt, result, buf, len, single ? 2 : 1);
        }
    }
}

}  // namespace

int main(int argc, char **argv) {
    if (argc < 2) {
        fprintf(stderr, "usage: synthio_render PROGRAM.py [split]\n");
        return 2;
    }
    std::string src = read_file(argv[1]);
    bool split = argc > 2 && strcmp(argv[2], "split") == 0;
    heap_test_use_this_thread_stack();
    void *heap = aligned_alloc(16, heap_bytes);
    gc_init(heap, (uint8_t *)heap + heap_bytes);
    void *pystack = aligned_alloc(16, pystack_bytes);
    hv_pystack_init(pystack, (uint8_t *)pystack + pystack_bytes);
    hv_init();
    int status = 0;
    nlr_buf_t nlr;
    if (nlr_push(&nlr) == 0) {
        render(src, split);
        nlr_pop();
    } else {
        hv_obj_print_helper(&hv_plat_print, (hv_obj_t)nlr.ret_val, PRINT_EXC);
        printf("\n");
        status = 1;
    }
    fflush(stdout);
    gc_deinit();
    free(heap);
    free(pystack);
    return status;
}
