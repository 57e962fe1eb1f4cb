// The stream protocol: how files, the standard streams, serial ports and in-memory files are read and
// written byte-wise, and the generic Python methods built on it.
//
// A type that is a stream points its protocol slot at an hv_stream_p_t. Each function answers a count, or
// HV_STREAM_ERROR with an error number in *errcode; a read answering 0 means end of stream. Error EAGAIN
// (11) means "no data now": the generic methods turn it into None results instead of raising.
#pragma once

#include "py/hv_errno.h"
#include "py/hvprint.h"
#include "py/obj.h"
#include "py/objfun.h"

inline constexpr hv_uint_t HV_STREAM_ERROR = (hv_uint_t)-1;

// Control requests.
enum : hv_uint_t {
    HV_STREAM_FLUSH = 1,
    HV_STREAM_SEEK = 2,
    HV_STREAM_POLL = 3,
    HV_STREAM_CLOSE = 4,
    HV_STREAM_GET_BUFFER_SIZE = 11,
};
// The flag of an HV_STREAM_POLL request (its argument) and answer: the stream can be read.
inline constexpr uintptr_t HV_STREAM_POLL_RD = 1;

// The argument of HV_STREAM_SEEK; the stream writes the new position back into `offset`.
typedef struct hv_stream_seek_t {
    hv_int_t offset;
    int whence;  // 0 from the start, 1 from the current position, 2 from the end
} hv_stream_seek_t;

typedef struct hv_stream_p_t {
    uint16_t name;  // unused by the generic methods
    hv_uint_t (*read)(hv_obj_t obj, void *buf, hv_uint_t size, int *errcode);
    hv_uint_t (*write)(hv_obj_t obj, const void *buf, hv_uint_t size, int *errcode);
    hv_uint_t (*ioctl)(hv_obj_t obj, hv_uint_t request, uintptr_t arg, int *errcode);
    bool is_text : 1;                          // reads produce str instead of bytes
    bool pyserial_readinto_compatibility : 1;  // not consulted by the generic methods
} hv_stream_p_t;

// Flags of hv_get_stream_raise: the functions the caller needs.
enum : int {
    HV_STREAM_OP_READ = 1,
    HV_STREAM_OP_WRITE = 2,
    HV_STREAM_OP_IOCTL = 4,
};
// Flags of hv_stream_rw.
enum : unsigned {
    HV_STREAM_RW_READ = 0,
    HV_STREAM_RW_ONCE = 1,  // return after the first successful transfer
    HV_STREAM_RW_WRITE = 2,
};

inline bool hv_is_nonblocking_error(int errcode) { return errcode == HV_EAGAIN; }

// The record the protocol functions work on: the object itself, or for an instance of a class derived from
// a native stream type its native part.
hv_obj_t hv_stream_self(hv_obj_t obj);
// The object's protocol, or null.
const hv_stream_p_t *hv_get_stream(hv_obj_t obj);
// The protocol with the requested functions, else OSError "stream operation not supported".
const hv_stream_p_t *hv_get_stream_raise(hv_obj_t obj, int flags);

// Repeats the transfer until `size` bytes moved, the stream ended or failed; answers the total. An EAGAIN
// after some bytes were moved is cleared; any other error is left in *errcode for the caller.
hv_uint_t hv_stream_rw(hv_obj_t obj, void *buf, hv_uint_t size, int *errcode, unsigned flags);
#define hv_stream_write_exactly(stream, buf, size, err) \
    hv_stream_rw(stream, (void *)(buf), size, err, HV_STREAM_RW_WRITE)
#define hv_stream_read_exactly(stream, buf, size, err) hv_stream_rw(stream, buf, size, err, HV_STREAM_RW_READ)

// The count written as an int, None on EAGAIN; other errors raise OSError.
hv_obj_t hv_stream_write(hv_obj_t self_in, const void *buf, size_t len, unsigned flags);
// Print-sink writer over a stream object (the sink's data pointer is the object).
void hv_stream_write_adaptor(void *self, const char *buf, size_t len);
// Control operations; each raises OSError with the stream's error number on failure.
hv_uint_t hv_stream_seek(hv_obj_t stream, hv_int_t offset, int whence, int *errcode);
void hv_stream_close(hv_obj_t stream);
void hv_stream_flush(hv_obj_t stream);

// The next line of a stream for iteration, or the end marker at an empty line.
hv_obj_t hv_stream_unbuffered_iter(hv_obj_t self);

// The generic methods, shared by every stream type's method table.
extern const hv_obj_fun_builtin_var_t hv_stream_read_obj;
extern const hv_obj_fun_builtin_var_t hv_stream_readinto_obj;
extern const hv_obj_fun_builtin_var_t hv_stream_unbuffered_readline_obj;
extern const hv_obj_fun_builtin_fixed_t hv_stream_unbuffered_readlines_obj;
extern const hv_obj_fun_builtin_var_t hv_stream_write_obj;
extern const hv_obj_fun_builtin_var_t hv_stream_seek_obj;
extern const hv_obj_fun_builtin_fixed_t hv_stream_tell_obj;
extern const hv_obj_fun_builtin_fixed_t hv_stream_flush_obj;
extern const hv_obj_fun_builtin_fixed_t hv_stream_close_obj;
extern const hv_obj_fun_builtin_var_t hv_stream___exit___obj;
// __enter__ of every stream: answers the object itself.
extern const hv_obj_fun_builtin_fixed_t hv_stream_enter_obj;

// The standard streams (type "TextIOWrapper", file numbers 0, 1, 2).
typedef struct hv_obj_stdio_t {
    hv_obj_base_t base;
    int fd;
} hv_obj_stdio_t;
extern const hv_obj_stdio_t hv_sys_stdin_obj;
extern const hv_obj_stdio_t hv_sys_stdout_obj;
extern const hv_obj_stdio_t hv_sys_stderr_obj;
