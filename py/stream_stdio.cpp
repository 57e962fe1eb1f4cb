// The standard streams sys.stdin, sys.stdout and sys.stderr: constant stream objects over the console, and the
// sys.stdout print sink that writes through them.
#include "py/stream.h"

#include "py/objfun.h"
#include "py/runtime.h"
#include "py/hal.h"

namespace {

void stdio_print(const hv_print_t *print, hv_obj_t self_in, hv_print_kind_t kind) {
    (void)kind;
    hv_obj_stdio_t *self = (hv_obj_stdio_t *)self_in;
    hv_printf(print, "<io.%s %d>", hv_obj_get_type_str(self_in), self->fd);
}

// Reads exactly `size` bytes from the console, waiting for each; a carriage return reads as a line feed.
hv_uint_t stdio_read(hv_obj_t self_in, void *buf, hv_uint_t size, int *errcode) {
    hv_obj_stdio_t *self = (hv_obj_stdio_t *)self_in;
    if (self->fd != 0) {
        *errcode = HV_EPERM;
        return HV_STREAM_ERROR;
    }
    uint8_t *p = (uint8_t *)buf;
    for (hv_uint_t i = 0; i < size; i++) {
        int c = hv_hal_stdin_rx_chr();
        p[i] = c == '\r' ? '\n' : (uint8_t)c;
    }
    return size;
}

hv_uint_t stdio_write(hv_obj_t self_in, const void *buf, hv_uint_t size, int *errcode) {
    hv_obj_stdio_t *self = (hv_obj_stdio_t *)self_in;
    if (self->fd != 1 && self->fd != 2) {
        *errcode = HV_EPERM;
        return HV_STREAM_ERROR;
    }
    hv_hal_stdout_tx_strn_cooked((const char *)buf, size);
    return size;
}

// Console output is unbuffered, so a flush has nothing to do and succeeds (print(..., flush=True) and
// sys.stdout.flush() must not fail).
hv_uint_t stdio_ioctl(hv_obj_t self_in, hv_uint_t request, uintptr_t arg, int *errcode) {
    (void)self_in;
    switch (request) {
        case HV_STREAM_POLL:
            return hv_hal_stdio_poll(arg);
        case HV_STREAM_FLUSH:
        case HV_STREAM_CLOSE:
            return 0;
        default:
            *errcode = HV_EINVAL;
            return HV_STREAM_ERROR;
    }
}

// close() leaves the console open and answers the stream itself.
HV_DEFINE_CONST_FUN_OBJ_1(stdio_close_obj, hv_identity);

const hv_rom_map_elem_t stdio_locals_dict_table[] = {
    {HV_ROM_QSTR(HV_QSTR_read), HV_ROM_PTR(&hv_stream_read_obj)},
    {HV_ROM_QSTR(HV_QSTR_readinto), HV_ROM_PTR(&hv_stream_readinto_obj)},
    {HV_ROM_QSTR(HV_QSTR_readline), HV_ROM_PTR(&hv_stream_unbuffered_readline_obj)},
    {HV_ROM_QSTR(HV_QSTR_readlines), HV_ROM_PTR(&hv_stream_unbuffered_readlines_obj)},
    {HV_ROM_QSTR(HV_QSTR_write), HV_ROM_PTR(&hv_stream_write_obj)},
    {HV_ROM_QSTR(HV_QSTR_flush), HV_ROM_PTR(&hv_stream_flush_obj)},
    {HV_ROM_QSTR(HV_QSTR_close), HV_ROM_PTR(&stdio_close_obj)},
    {HV_ROM_QSTR(HV_QSTR___enter__), HV_ROM_PTR(&hv_stream_enter_obj)},
    {HV_ROM_QSTR(HV_QSTR___exit__), HV_ROM_PTR(&hv_stream___exit___obj)},
};
HV_DEFINE_CONST_DICT(stdio_locals_dict, stdio_locals_dict_table);

const hv_stream_p_t stdio_stream_p = {0, stdio_read, stdio_write, stdio_ioctl, true, false};

HV_DEFINE_CONST_OBJ_TYPE(stdio_obj_type, HV_QSTR_TextIOWrapper, TYPEFLAG_ITER_IS_STREAM, print, stdio_print, iter,
    hv_stream_unbuffered_iter, protocol, &stdio_stream_p, locals_dict, &stdio_locals_dict);

}  // namespace

const hv_obj_stdio_t hv_sys_stdin_obj = {{&stdio_obj_type}, 0};
const hv_obj_stdio_t hv_sys_stdout_obj = {{&stdio_obj_type}, 1};
const hv_obj_stdio_t hv_sys_stderr_obj = {{&stdio_obj_type}, 2};

const hv_print_t hv_sys_stdout_print = {(void *)&hv_sys_stdout_obj, hv_stream_write_adaptor};
