// The errno module and the error-code table (names, numbers and texts of the operating-system errors).
#include <string.h>

#include "py/builtin.h"
#include "py/hv_errno.h"
#include "py/objmodule.h"
#include "py/runtime.h"
#include "supervisor/shared/translate/translate.h"

namespace {

// Turns error numbers into texts and names into numbers, for C++ code and for scripts. C++ callers
// go through errno_table: hv_errno_to_str searches it by number and hv_errno_lookup by name, both
// from the first row down. Scripts see two constant maps instead, one from number to name and one
// holding the module's globals. The same 29 errors are therefore written out three times, so a new
// error needs a row in each list, and the static_asserts catch a list whose length has fallen
// behind.
struct errno_entry_t {
    // Brace initialisation refuses a constant that does not fit, so an interned-string number
    // above 65535 stops the build instead of being cut short.
    uint16_t name;  // qstr
    // Error numbers must stay within 0 to 255 for the same reason.
    uint8_t code;
    // Held in compressed form: it has to pass through decompress before it can be printed.
    hv_rom_error_text_t text;
};

// The error codes: name, number and text (keep errno_globals_table and errorcode_table in this order).
const errno_entry_t errno_table[] = {
    {HV_QSTR_EPERM, HV_EPERM, HV_ERROR_TEXT("Operation not permitted")},
    {HV_QSTR_ENOENT, HV_ENOENT, HV_ERROR_TEXT("No such file or directory")},
    {HV_QSTR_EIO, HV_EIO, HV_ERROR_TEXT("Input/output error")},
    {HV_QSTR_EBADF, HV_EBADF, HV_ERROR_TEXT("Bad file descriptor")},
    {HV_QSTR_EAGAIN, HV_EAGAIN, HV_ERROR_TEXT("Resource temporarily unavailable")},
    {HV_QSTR_ENOMEM, HV_ENOMEM, HV_ERROR_TEXT("Cannot allocate memory")},
    {HV_QSTR_EACCES, HV_EACCES, HV_ERROR_TEXT("Permission denied")},
    {HV_QSTR_EEXIST, HV_EEXIST, HV_ERROR_TEXT("File exists")},
    {HV_QSTR_ENODEV, HV_ENODEV, HV_ERROR_TEXT("No such device")},
    {HV_QSTR_ENOTDIR, HV_ENOTDIR, HV_ERROR_TEXT("Not a directory")},
    {HV_QSTR_EISDIR, HV_EISDIR, HV_ERROR_TEXT("Is a directory")},
    {HV_QSTR_EINVAL, HV_EINVAL, HV_ERROR_TEXT("Invalid argument")},
    {HV_QSTR_EMFILE, HV_EMFILE, HV_ERROR_TEXT("Too many open files")},
    {HV_QSTR_EFBIG, HV_EFBIG, HV_ERROR_TEXT("File too large")},
    {HV_QSTR_ENOSPC, HV_ENOSPC, HV_ERROR_TEXT("No space left on device")},
    {HV_QSTR_EROFS, HV_EROFS, HV_ERROR_TEXT("Read-only file system")},
    {HV_QSTR_ENAMETOOLONG, HV_ENAMETOOLONG, HV_ERROR_TEXT("File name too long")},
    {HV_QSTR_ENOTEMPTY, HV_ENOTEMPTY, HV_ERROR_TEXT("Directory not empty")},
    {HV_QSTR_EOPNOTSUPP, HV_EOPNOTSUPP, HV_ERROR_TEXT("Operation not supported")},
    {HV_QSTR_EADDRINUSE, HV_EADDRINUSE, HV_ERROR_TEXT("Address already in use")},
    {HV_QSTR_ECONNABORTED, HV_ECONNABORTED, HV_ERROR_TEXT("Software caused connection abort")},
    {HV_QSTR_ECONNRESET, HV_ECONNRESET, HV_ERROR_TEXT("Connection reset by peer")},
    {HV_QSTR_ENOBUFS, HV_ENOBUFS, HV_ERROR_TEXT("No buffer space available")},
    {HV_QSTR_ENOTCONN, HV_ENOTCONN, HV_ERROR_TEXT("Transport endpoint is not connected")},
    {HV_QSTR_ETIMEDOUT, HV_ETIMEDOUT, HV_ERROR_TEXT("Connection timed out")},
    {HV_QSTR_ECONNREFUSED, HV_ECONNREFUSED, HV_ERROR_TEXT("Connection refused")},
    {HV_QSTR_EHOSTUNREACH, HV_EHOSTUNREACH, HV_ERROR_TEXT("No route to host")},
    {HV_QSTR_EALREADY, HV_EALREADY, HV_ERROR_TEXT("Operation already in progress")},
    {HV_QSTR_EINPROGRESS, HV_EINPROGRESS, HV_ERROR_TEXT("Operation now in progress")},
};

// Goes from number to name, the reverse of the constants in errno_globals_table. errorcode_dict
// takes its length from this array and points straight at it, so a row added here shows up in the
// dict without further change.
const hv_rom_map_elem_t errorcode_table[] = {
    {HV_ROM_INT(HV_EPERM), HV_ROM_QSTR(HV_QSTR_EPERM)},
    {HV_ROM_INT(HV_ENOENT), HV_ROM_QSTR(HV_QSTR_ENOENT)},
    {HV_ROM_INT(HV_EIO), HV_ROM_QSTR(HV_QSTR_EIO)},
    {HV_ROM_INT(HV_EBADF), HV_ROM_QSTR(HV_QSTR_EBADF)},
    {HV_ROM_INT(HV_EAGAIN), HV_ROM_QSTR(HV_QSTR_EAGAIN)},
    {HV_ROM_INT(HV_ENOMEM), HV_ROM_QSTR(HV_QSTR_ENOMEM)},
    {HV_ROM_INT(HV_EACCES), HV_ROM_QSTR(HV_QSTR_EACCES)},
    {HV_ROM_INT(HV_EEXIST), HV_ROM_QSTR(HV_QSTR_EEXIST)},
    {HV_ROM_INT(HV_ENODEV), HV_ROM_QSTR(HV_QSTR_ENODEV)},
    {HV_ROM_INT(HV_ENOTDIR), HV_ROM_QSTR(HV_QSTR_ENOTDIR)},
    {HV_ROM_INT(HV_EISDIR), HV_ROM_QSTR(HV_QSTR_EISDIR)},
    {HV_ROM_INT(HV_EINVAL), HV_ROM_QSTR(HV_QSTR_EINVAL)},
    {HV_ROM_INT(HV_EMFILE), HV_ROM_QSTR(HV_QSTR_EMFILE)},
    {HV_ROM_INT(HV_EFBIG), HV_ROM_QSTR(HV_QSTR_EFBIG)},
    {HV_ROM_INT(HV_ENOSPC), HV_ROM_QSTR(HV_QSTR_ENOSPC)},
    {HV_ROM_INT(HV_EROFS), HV_ROM_QSTR(HV_QSTR_EROFS)},
    {HV_ROM_INT(HV_ENAMETOOLONG), HV_ROM_QSTR(HV_QSTR_ENAMETOOLONG)},
    {HV_ROM_INT(HV_ENOTEMPTY), HV_ROM_QSTR(HV_QSTR_ENOTEMPTY)},
    {HV_ROM_INT(HV_EOPNOTSUPP), HV_ROM_QSTR(HV_QSTR_EOPNOTSUPP)},
    {HV_ROM_INT(HV_EADDRINUSE), HV_ROM_QSTR(HV_QSTR_EADDRINUSE)},
    {HV_ROM_INT(HV_ECONNABORTED), HV_ROM_QSTR(HV_QSTR_ECONNABORTED)},
    {HV_ROM_INT(HV_ECONNRESET), HV_ROM_QSTR(HV_QSTR_ECONNRESET)},
    {HV_ROM_INT(HV_ENOBUFS), HV_ROM_QSTR(HV_QSTR_ENOBUFS)},
    {HV_ROM_INT(HV_ENOTCONN), HV_ROM_QSTR(HV_QSTR_ENOTCONN)},
    {HV_ROM_INT(HV_ETIMEDOUT), HV_ROM_QSTR(HV_QSTR_ETIMEDOUT)},
    {HV_ROM_INT(HV_ECONNREFUSED), HV_ROM_QSTR(HV_QSTR_ECONNREFUSED)},
    {HV_ROM_INT(HV_EHOSTUNREACH), HV_ROM_QSTR(HV_QSTR_EHOSTUNREACH)},
    {HV_ROM_INT(HV_EALREADY), HV_ROM_QSTR(HV_QSTR_EALREADY)},
    {HV_ROM_INT(HV_EINPROGRESS), HV_ROM_QSTR(HV_QSTR_EINPROGRESS)},
};
// Its keys are integers: the map must not take the interned-string shortcut.
const hv_obj_dict_t errorcode_dict = {{&hv_type_dict}, {.all_keys_are_qstrs = 0,
                                                           .is_fixed = 1,
                                                           .is_ordered = 1,
                                                           .used = HV_ARRAY_SIZE(errorcode_table),
                                                           .alloc = HV_ARRAY_SIZE(errorcode_table),
                                                           .table = (hv_map_elem_t *)errorcode_table}};

// The first two rows are not errors, hence the + 2 in the second static_assert below: 29 errors
// make 31 rows. A further entry that is not an error has to raise that number too.
const hv_rom_map_elem_t errno_globals_table[] = {
    {HV_ROM_QSTR(HV_QSTR___name__), HV_ROM_QSTR(HV_QSTR_errno)},
    {HV_ROM_QSTR(HV_QSTR_errorcode), HV_ROM_PTR(&errorcode_dict)},
    {HV_ROM_QSTR(HV_QSTR_EPERM), HV_ROM_INT(HV_EPERM)},
    {HV_ROM_QSTR(HV_QSTR_ENOENT), HV_ROM_INT(HV_ENOENT)},
    {HV_ROM_QSTR(HV_QSTR_EIO), HV_ROM_INT(HV_EIO)},
    {HV_ROM_QSTR(HV_QSTR_EBADF), HV_ROM_INT(HV_EBADF)},
    {HV_ROM_QSTR(HV_QSTR_EAGAIN), HV_ROM_INT(HV_EAGAIN)},
    {HV_ROM_QSTR(HV_QSTR_ENOMEM), HV_ROM_INT(HV_ENOMEM)},
    {HV_ROM_QSTR(HV_QSTR_EACCES), HV_ROM_INT(HV_EACCES)},
    {HV_ROM_QSTR(HV_QSTR_EEXIST), HV_ROM_INT(HV_EEXIST)},
    {HV_ROM_QSTR(HV_QSTR_ENODEV), HV_ROM_INT(HV_ENODEV)},
    {HV_ROM_QSTR(HV_QSTR_ENOTDIR), HV_ROM_INT(HV_ENOTDIR)},
    {HV_ROM_QSTR(HV_QSTR_EISDIR), HV_ROM_INT(HV_EISDIR)},
    {HV_ROM_QSTR(HV_QSTR_EINVAL), HV_ROM_INT(HV_EINVAL)},
    {HV_ROM_QSTR(HV_QSTR_EMFILE), HV_ROM_INT(HV_EMFILE)},
    {HV_ROM_QSTR(HV_QSTR_EFBIG), HV_ROM_INT(HV_EFBIG)},
    {HV_ROM_QSTR(HV_QSTR_ENOSPC), HV_ROM_INT(HV_ENOSPC)},
    {HV_ROM_QSTR(HV_QSTR_EROFS), HV_ROM_INT(HV_EROFS)},
    {HV_ROM_QSTR(HV_QSTR_ENAMETOOLONG), HV_ROM_INT(HV_ENAMETOOLONG)},
    {HV_ROM_QSTR(HV_QSTR_ENOTEMPTY), HV_ROM_INT(HV_ENOTEMPTY)},
    {HV_ROM_QSTR(HV_QSTR_EOPNOTSUPP), HV_ROM_INT(HV_EOPNOTSUPP)},
    {HV_ROM_QSTR(HV_QSTR_EADDRINUSE), HV_ROM_INT(HV_EADDRINUSE)},
    {HV_ROM_QSTR(HV_QSTR_ECONNABORTED), HV_ROM_INT(HV_ECONNABORTED)},
    {HV_ROM_QSTR(HV_QSTR_ECONNRESET), HV_ROM_INT(HV_ECONNRESET)},
    {HV_ROM_QSTR(HV_QSTR_ENOBUFS), HV_ROM_INT(HV_ENOBUFS)},
    {HV_ROM_QSTR(HV_QSTR_ENOTCONN), HV_ROM_INT(HV_ENOTCONN)},
    {HV_ROM_QSTR(HV_QSTR_ETIMEDOUT), HV_ROM_INT(HV_ETIMEDOUT)},
    {HV_ROM_QSTR(HV_QSTR_ECONNREFUSED), HV_ROM_INT(HV_ECONNREFUSED)},
    {HV_ROM_QSTR(HV_QSTR_EHOSTUNREACH), HV_ROM_INT(HV_EHOSTUNREACH)},
    {HV_ROM_QSTR(HV_QSTR_EALREADY), HV_ROM_INT(HV_EALREADY)},
    {HV_ROM_QSTR(HV_QSTR_EINPROGRESS), HV_ROM_INT(HV_EINPROGRESS)},
};
HV_DEFINE_CONST_DICT(errno_globals, errno_globals_table);
// Compares lengths only: a missing row stops the build, but a wrong pairing of name and number, or
// rows in a different order, still compiles and has to be checked by eye.
static_assert(HV_ARRAY_SIZE(errorcode_table) == HV_ARRAY_SIZE(errno_table), "one errorcode entry per error");
static_assert(HV_ARRAY_SIZE(errno_globals_table) == HV_ARRAY_SIZE(errno_table) + 2, "one constant per error");

}  // namespace

HV_DEFINE_BUILTIN_MODULE(hv_module_errno, errno_globals);
HV_REGISTER_EXTENSIBLE_MODULE(errno, hv_module_errno);

// Gives the text for an error number, its symbolic name if the text is too long, or nullptr for a
// number not in the table, which callers must be ready for. The next call that expands a text
// overwrites the previous one, so copy it if it must last.
const char *hv_errno_to_str(hv_int_t errno_) {
    // One text at a time is enough: callers print it at once.
    static char buf[40];
    for (const errno_entry_t &e : errno_table) {
        // The 8-bit code is widened for the comparison, so an argument such as 257 or -1 cannot
        // match a row by losing its upper bits.
        if (e.code == errno_) {
            // Lengths up to 39 are expanded into the 40 bytes. The longest text in the table,
            // "Transport endpoint is not connected", has 35 characters, but a translation may be
            // longer and would run past the buffer without this test.
            if (decompress_length(e.text) < sizeof(buf)) {
                decompress(e.text, buf);
                return buf;
            }
            return qstr_str(e.name);
        }
    }
    return nullptr;
}

// The way back from name to number. On a miss it returns false and leaves *value as it was, so
// test the result before reading *value.
bool hv_errno_lookup(qstr name, hv_int_t *value) {
    for (const errno_entry_t &e : errno_table) {
        // Interned strings are equal exactly when their numbers are, so no characters are
        // compared.
        if (e.name == name) {
            *value = e.code;
            return true;
        }
    }
    return false;
}
