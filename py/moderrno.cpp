// The errno module and the error-code table (names, numbers and texts of the operating-system errors).
#include <string.h>

#include "py/builtin.h"
#include "py/objmodule.h"
#include "py/runtime.h"
#include "supervisor/shared/translate/translate.h"

namespace {

struct errno_entry_t {
    uint16_t name;  // qstr
    uint8_t code;
    hv_rom_error_text_t text;
};

// The error codes: name, number and text (keep errno_globals_table and errorcode_table in this order).
const errno_entry_t errno_table[] = {
    {HV_QSTR_EPERM, 1, HV_ERROR_TEXT("Operation not permitted")},
    {HV_QSTR_ENOENT, 2, HV_ERROR_TEXT("No such file or directory")},
    {HV_QSTR_EIO, 5, HV_ERROR_TEXT("Input/output error")},
    {HV_QSTR_EBADF, 9, HV_ERROR_TEXT("Bad file descriptor")},
    {HV_QSTR_EAGAIN, 11, HV_ERROR_TEXT("Resource temporarily unavailable")},
    {HV_QSTR_ENOMEM, 12, HV_ERROR_TEXT("Cannot allocate memory")},
    {HV_QSTR_EACCES, 13, HV_ERROR_TEXT("Permission denied")},
    {HV_QSTR_EEXIST, 17, HV_ERROR_TEXT("File exists")},
    {HV_QSTR_ENODEV, 19, HV_ERROR_TEXT("No such device")},
    {HV_QSTR_ENOTDIR, 20, HV_ERROR_TEXT("Not a directory")},
    {HV_QSTR_EISDIR, 21, HV_ERROR_TEXT("Is a directory")},
    {HV_QSTR_EINVAL, 22, HV_ERROR_TEXT("Invalid argument")},
    {HV_QSTR_EMFILE, 24, HV_ERROR_TEXT("Too many open files")},
    {HV_QSTR_EFBIG, 27, HV_ERROR_TEXT("File too large")},
    {HV_QSTR_ENOSPC, 28, HV_ERROR_TEXT("No space left on device")},
    {HV_QSTR_EROFS, 30, HV_ERROR_TEXT("Read-only file system")},
    {HV_QSTR_ENAMETOOLONG, 36, HV_ERROR_TEXT("File name too long")},
    {HV_QSTR_ENOTEMPTY, 39, HV_ERROR_TEXT("Directory not empty")},
    {HV_QSTR_EOPNOTSUPP, 95, HV_ERROR_TEXT("Operation not supported")},
    {HV_QSTR_EADDRINUSE, 98, HV_ERROR_TEXT("Address already in use")},
    {HV_QSTR_ECONNABORTED, 103, HV_ERROR_TEXT("Software caused connection abort")},
    {HV_QSTR_ECONNRESET, 104, HV_ERROR_TEXT("Connection reset by peer")},
    {HV_QSTR_ENOBUFS, 105, HV_ERROR_TEXT("No buffer space available")},
    {HV_QSTR_ENOTCONN, 107, HV_ERROR_TEXT("Transport endpoint is not connected")},
    {HV_QSTR_ETIMEDOUT, 110, HV_ERROR_TEXT("Connection timed out")},
    {HV_QSTR_ECONNREFUSED, 111, HV_ERROR_TEXT("Connection refused")},
    {HV_QSTR_EHOSTUNREACH, 113, HV_ERROR_TEXT("No route to host")},
    {HV_QSTR_EALREADY, 114, HV_ERROR_TEXT("Operation already in progress")},
    {HV_QSTR_EINPROGRESS, 115, HV_ERROR_TEXT("Operation now in progress")},
};

const hv_rom_map_elem_t errorcode_table[] = {
    {HV_ROM_INT(1), HV_ROM_QSTR(HV_QSTR_EPERM)},
    {HV_ROM_INT(2), HV_ROM_QSTR(HV_QSTR_ENOENT)},
    {HV_ROM_INT(5), HV_ROM_QSTR(HV_QSTR_EIO)},
    {HV_ROM_INT(9), HV_ROM_QSTR(HV_QSTR_EBADF)},
    {HV_ROM_INT(11), HV_ROM_QSTR(HV_QSTR_EAGAIN)},
    {HV_ROM_INT(12), HV_ROM_QSTR(HV_QSTR_ENOMEM)},
    {HV_ROM_INT(13), HV_ROM_QSTR(HV_QSTR_EACCES)},
    {HV_ROM_INT(17), HV_ROM_QSTR(HV_QSTR_EEXIST)},
    {HV_ROM_INT(19), HV_ROM_QSTR(HV_QSTR_ENODEV)},
    {HV_ROM_INT(20), HV_ROM_QSTR(HV_QSTR_ENOTDIR)},
    {HV_ROM_INT(21), HV_ROM_QSTR(HV_QSTR_EISDIR)},
    {HV_ROM_INT(22), HV_ROM_QSTR(HV_QSTR_EINVAL)},
    {HV_ROM_INT(24), HV_ROM_QSTR(HV_QSTR_EMFILE)},
    {HV_ROM_INT(27), HV_ROM_QSTR(HV_QSTR_EFBIG)},
    {HV_ROM_INT(28), HV_ROM_QSTR(HV_QSTR_ENOSPC)},
    {HV_ROM_INT(30), HV_ROM_QSTR(HV_QSTR_EROFS)},
    {HV_ROM_INT(36), HV_ROM_QSTR(HV_QSTR_ENAMETOOLONG)},
    {HV_ROM_INT(39), HV_ROM_QSTR(HV_QSTR_ENOTEMPTY)},
    {HV_ROM_INT(95), HV_ROM_QSTR(HV_QSTR_EOPNOTSUPP)},
    {HV_ROM_INT(98), HV_ROM_QSTR(HV_QSTR_EADDRINUSE)},
    {HV_ROM_INT(103), HV_ROM_QSTR(HV_QSTR_ECONNABORTED)},
    {HV_ROM_INT(104), HV_ROM_QSTR(HV_QSTR_ECONNRESET)},
    {HV_ROM_INT(105), HV_ROM_QSTR(HV_QSTR_ENOBUFS)},
    {HV_ROM_INT(107), HV_ROM_QSTR(HV_QSTR_ENOTCONN)},
    {HV_ROM_INT(110), HV_ROM_QSTR(HV_QSTR_ETIMEDOUT)},
    {HV_ROM_INT(111), HV_ROM_QSTR(HV_QSTR_ECONNREFUSED)},
    {HV_ROM_INT(113), HV_ROM_QSTR(HV_QSTR_EHOSTUNREACH)},
    {HV_ROM_INT(114), HV_ROM_QSTR(HV_QSTR_EALREADY)},
    {HV_ROM_INT(115), HV_ROM_QSTR(HV_QSTR_EINPROGRESS)},
};
// Its keys are integers: the map must not take the interned-string shortcut.
const hv_obj_dict_t errorcode_dict = {{&hv_type_dict}, {.all_keys_are_qstrs = 0, .is_fixed = 1, .is_ordered = 1,
    .used = HV_ARRAY_SIZE(errorcode_table), .alloc = HV_ARRAY_SIZE(errorcode_table),
    .table = (hv_map_elem_t *)errorcode_table}};

const hv_rom_map_elem_t errno_globals_table[] = {
    {HV_ROM_QSTR(HV_QSTR___name__), HV_ROM_QSTR(HV_QSTR_errno)},
    {HV_ROM_QSTR(HV_QSTR_errorcode), HV_ROM_PTR(&errorcode_dict)},
    {HV_ROM_QSTR(HV_QSTR_EPERM), HV_ROM_INT(1)},
    {HV_ROM_QSTR(HV_QSTR_ENOENT), HV_ROM_INT(2)},
    {HV_ROM_QSTR(HV_QSTR_EIO), HV_ROM_INT(5)},
    {HV_ROM_QSTR(HV_QSTR_EBADF), HV_ROM_INT(9)},
    {HV_ROM_QSTR(HV_QSTR_EAGAIN), HV_ROM_INT(11)},
    {HV_ROM_QSTR(HV_QSTR_ENOMEM), HV_ROM_INT(12)},
    {HV_ROM_QSTR(HV_QSTR_EACCES), HV_ROM_INT(13)},
    {HV_ROM_QSTR(HV_QSTR_EEXIST), HV_ROM_INT(17)},
    {HV_ROM_QSTR(HV_QSTR_ENODEV), HV_ROM_INT(19)},
    {HV_ROM_QSTR(HV_QSTR_ENOTDIR), HV_ROM_INT(20)},
    {HV_ROM_QSTR(HV_QSTR_EISDIR), HV_ROM_INT(21)},
    {HV_ROM_QSTR(HV_QSTR_EINVAL), HV_ROM_INT(22)},
    {HV_ROM_QSTR(HV_QSTR_EMFILE), HV_ROM_INT(24)},
    {HV_ROM_QSTR(HV_QSTR_EFBIG), HV_ROM_INT(27)},
    {HV_ROM_QSTR(HV_QSTR_ENOSPC), HV_ROM_INT(28)},
    {HV_ROM_QSTR(HV_QSTR_EROFS), HV_ROM_INT(30)},
    {HV_ROM_QSTR(HV_QSTR_ENAMETOOLONG), HV_ROM_INT(36)},
    {HV_ROM_QSTR(HV_QSTR_ENOTEMPTY), HV_ROM_INT(39)},
    {HV_ROM_QSTR(HV_QSTR_EOPNOTSUPP), HV_ROM_INT(95)},
    {HV_ROM_QSTR(HV_QSTR_EADDRINUSE), HV_ROM_INT(98)},
    {HV_ROM_QSTR(HV_QSTR_ECONNABORTED), HV_ROM_INT(103)},
    {HV_ROM_QSTR(HV_QSTR_ECONNRESET), HV_ROM_INT(104)},
    {HV_ROM_QSTR(HV_QSTR_ENOBUFS), HV_ROM_INT(105)},
    {HV_ROM_QSTR(HV_QSTR_ENOTCONN), HV_ROM_INT(107)},
    {HV_ROM_QSTR(HV_QSTR_ETIMEDOUT), HV_ROM_INT(110)},
    {HV_ROM_QSTR(HV_QSTR_ECONNREFUSED), HV_ROM_INT(111)},
    {HV_ROM_QSTR(HV_QSTR_EHOSTUNREACH), HV_ROM_INT(113)},
    {HV_ROM_QSTR(HV_QSTR_EALREADY), HV_ROM_INT(114)},
    {HV_ROM_QSTR(HV_QSTR_EINPROGRESS), HV_ROM_INT(115)},
};
HV_DEFINE_CONST_DICT(errno_globals, errno_globals_table);

}  // namespace

HV_DEFINE_BUILTIN_MODULE(hv_module_errno, errno_globals);
HV_REGISTER_EXTENSIBLE_MODULE(errno, hv_module_errno);

const char *hv_errno_to_str(hv_int_t errno_) {
    // One text at a time is enough: callers print it at once.
    static char buf[40];
    for (const errno_entry_t &e : errno_table) {
        if (e.code == errno_) {
            if (decompress_length(e.text) < sizeof(buf)) {
                decompress(e.text, buf);
                return buf;
            }
            return qstr_str(e.name);
        }
    }
    return nullptr;
}

bool hv_errno_lookup(qstr name, hv_int_t *value) {
    for (const errno_entry_t &e : errno_table) {
        if (e.name == name) {
            *value = e.code;
            return true;
        }
    }
    return false;
}
