// File objects of FAT volumes over the stream protocol.
#include "extmod/vfs_fat_file.h"

#include <string.h>

#include "extmod/vfs_fat.h"
#include "extmod/vfs_system.h"
#include "py/argcheck.h"
#include "py/hv_errno.h"
#include "py/objlist.h"
#include "py/objstr.h"
#include "py/runtime.h"
#include "py/stream.h"

namespace {

// fat_vfs_open sets this bit on a created or emptied file so that closing it writes its entry, and
// file_del tests it to tell whether a collected file still held unwritten data. The value has to
// stay equal to the engine's own flag.
constexpr BYTE FILE_MODIFIED = 0x40;  // the engine's "written since the last sync" flag of FIL::flag

pyb_file_obj_t *file_of(hv_obj_t self_in) { return (pyb_file_obj_t *)HV_OBJ_TO_PTR(self_in); }

// The volume of an open file; its device is written in Python unless marked native.
fs_user_mount_t *mount_of(pyb_file_obj_t *self) { return (fs_user_mount_t *)self->fp.obj.fs->drv; }
bool on_python_device(const fs_user_mount_t *vfs) { return !(vfs->blockdev.flags & BLOCKDEV_NATIVE); }

// The walk holds the address of the link that points at the current file, so removing the first
// writer needs no special case. A file that is not in the list, such as one opened for reading,
// leaves the list unchanged, which lets close call this for either kind.
void unlink_writer(fs_user_mount_t *vfs, pyb_file_obj_t *file) {
    for (pyb_file_obj_t **link = &vfs->writers; *link != nullptr; link = &(*link)->next_writer) {
        if (*link == file) {
            *link = file->next_writer;
            file->next_writer = nullptr;
            return;
        }
    }
}

// Compares by identity and stops at the first match, since a file is appended once, when it is
// opened. After the removal the volume no longer keeps the file reachable; only the program's own
// references do.
void forget_open_file(fs_user_mount_t *vfs, hv_obj_t file) {
    if (vfs->open_files == HV_OBJ_NULL) return;
    size_t len;
    hv_obj_t *items;
    hv_obj_list_get(vfs->open_files, &len, &items);
    for (size_t i = 0; i < len; i++) {
        if (items[i] == file) {
            hv_obj_list_pop(vfs->open_files, i);
            return;
        }
    }
}

void file_print(const hv_print_t *print, hv_obj_t self_in, hv_print_kind_t kind) {
    (void)kind;
    hv_printf(print, "<io.%q %p>", hv_obj_get_type_qstr(self_in), HV_OBJ_TO_PTR(self_in));
}

hv_uint_t file_read(hv_obj_t self_in, void *buf, hv_uint_t size, int *errcode) {
    pyb_file_obj_t *self = file_of(self_in);
    UINT got;
    // Fewer bytes than asked for is a success, and 0 bytes means the end of the file. Only an
    // engine error becomes HV_STREAM_ERROR with an error number.
    FRESULT res = f_read(&self->fp, buf, size, &got);
    if (res != FR_OK) {
        *errcode = fresult_to_errno(res);
        return HV_STREAM_ERROR;
    }
    return got;
}

hv_uint_t file_write(hv_obj_t self_in, const void *buf, hv_uint_t size, int *errcode) {
    pyb_file_obj_t *self = file_of(self_in);
    UINT put;
    FRESULT res = f_write(&self->fp, buf, size, &put);
    if (res != FR_OK) {
        *errcode = fresult_to_errno(res);
        return HV_STREAM_ERROR;
    }
    // The engine answers FR_OK with a smaller count when no cluster is left, so the count has to
    // be checked as well. The caller gets an error although the first `put` bytes were accepted.
    if (put != size) {
        *errcode = HV_ENOSPC;  // the volume is full
        return HV_STREAM_ERROR;
    }
    return put;
}

hv_uint_t file_ioctl(hv_obj_t self_in, hv_uint_t request, uintptr_t arg, int *errcode) {
    pyb_file_obj_t *self = file_of(self_in);
    if (request == HV_STREAM_SEEK) {
        hv_stream_seek_t *s = (hv_stream_seek_t *)arg;
        int64_t base = 0;
        if (s->whence == 1) {
            base = (int64_t)f_tell(&self->fp);
        } else if (s->whence == 2) {
            base = (int64_t)f_size(&self->fp);
        }
        // The offset is read as a signed 32-bit number and added in 64 bits, so a move before the
        // start goes negative instead of wrapping. In a 100-byte file, whence 2 with offset -10
        // gives 90, and offset -200 gives -100, which becomes 0.
        int64_t target = base + (int32_t)s->offset;
        if (target < 0) {
            target = 0;
        }
        FRESULT res = f_lseek(&self->fp, (FSIZE_t)target);
        if (res != FR_OK) {
            *errcode = fresult_to_errno(res);
            return HV_STREAM_ERROR;
        }
        // Answers the position the engine really reached, which may differ from the one asked for.
        s->offset = (hv_int_t)f_tell(&self->fp);
        return 0;
    }
    if (request == HV_STREAM_FLUSH) {
        // The other writers are synced first because syncing this file writes to the volume. This
        // file is left out of that round, as its own f_sync follows, and it is skipped when the
        // round has already failed.
        FRESULT res = fat_vfs_sync_writers(mount_of(self), self);
        if (res == FR_OK) res = f_sync(&self->fp);
        if (res != FR_OK) {
            *errcode = fresult_to_errno(res);
            return HV_STREAM_ERROR;
        }
        return 0;
    }
    if (request == HV_STREAM_CLOSE) {
        // Close once: a closed file's volume pointer is cleared by the engine.
        if (self->fp.obj.fs != nullptr) {
            // The volume has to be fetched before the close, because the file's pointer to it is
            // cleared and the two lists still need it afterwards.
            fs_user_mount_t *vfs = mount_of(self);
            FRESULT res = fat_vfs_sync_writers(vfs, self);
            FRESULT closed = f_close(&self->fp);
            // The file is closed even when syncing the others failed, and the earlier error is the
            // one reported. The cleanup below runs on either result, so a second close finds a
            // null volume and answers 0. If the device raises instead, the cleanup is not reached,
            // and fat_vfs_close_open_files does it.
            if (res == FR_OK) res = closed;
            self->fp.obj.fs = nullptr;
            unlink_writer(vfs, self);
            if (on_python_device(vfs)) forget_open_file(vfs, self_in);
            if (res != FR_OK) {
                *errcode = fresult_to_errno(res);
                return HV_STREAM_ERROR;
            }
        }
        return 0;
    }
    *errcode = HV_EINVAL;
    return HV_STREAM_ERROR;
}

// A file on a Python device is collected only together with its volume (the volume's list holds it while
// the volume lives), and the collector cannot call the device: what it had not written is lost, and
// the console says so.
hv_obj_t file_del(hv_obj_t self_in) {
    pyb_file_obj_t *self = file_of(self_in);
    if (self->fp.obj.fs != nullptr && on_python_device(mount_of(self))) {
        if (self->fp.flag & FILE_MODIFIED) {
            hv_printf(&hv_plat_print, "%S\n", HV_ERROR_TEXT("Unwritten data of a collected file was lost"));
        }
        // The file has to leave the writers list while its volume can still be found; otherwise
        // the next sync round would follow a link into collected memory. Clearing the volume
        // pointer then makes the file count as closed.
        unlink_writer(mount_of(self), self);
        self->fp.obj.fs = nullptr;
        return hv_const_none;
    }
    // A native device can be called from the collector, so the file is closed in the normal way. A
    // finaliser has nobody to report to, so the result and the error number are dropped.
    int err;
    file_ioctl(self_in, HV_STREAM_CLOSE, 0, &err);
    return hv_const_none;
}
HV_DEFINE_CONST_FUN_OBJ_1(file_del_obj, file_del);

const hv_rom_map_elem_t file_locals_table[] = {
    {HV_ROM_QSTR(HV_QSTR_read), HV_ROM_PTR(&hv_stream_read_obj)},
    {HV_ROM_QSTR(HV_QSTR_readinto), HV_ROM_PTR(&hv_stream_readinto_obj)},
    {HV_ROM_QSTR(HV_QSTR_readline), HV_ROM_PTR(&hv_stream_unbuffered_readline_obj)},
    {HV_ROM_QSTR(HV_QSTR_readlines), HV_ROM_PTR(&hv_stream_unbuffered_readlines_obj)},
    {HV_ROM_QSTR(HV_QSTR_write), HV_ROM_PTR(&hv_stream_write_obj)},
    {HV_ROM_QSTR(HV_QSTR_flush), HV_ROM_PTR(&hv_stream_flush_obj)},
    {HV_ROM_QSTR(HV_QSTR_close), HV_ROM_PTR(&hv_stream_close_obj)},
    {HV_ROM_QSTR(HV_QSTR_seek), HV_ROM_PTR(&hv_stream_seek_obj)},
    {HV_ROM_QSTR(HV_QSTR_tell), HV_ROM_PTR(&hv_stream_tell_obj)},
    {HV_ROM_QSTR(HV_QSTR___del__), HV_ROM_PTR(&file_del_obj)},
    {HV_ROM_QSTR(HV_QSTR___enter__), HV_ROM_PTR(&hv_stream_enter_obj)},
    {HV_ROM_QSTR(HV_QSTR___exit__), HV_ROM_PTR(&hv_stream___exit___obj)},
};
HV_DEFINE_CONST_DICT(file_locals, file_locals_table);

const hv_stream_p_t fileio_stream_p = {0, file_read, file_write, file_ioctl, false, false};
const hv_stream_p_t textio_stream_p = {0, file_read, file_write, file_ioctl, true, false};

// Parses a mode text into engine mode bits and the file type; ValueError "Invalid mode" otherwise.
BYTE parse_mode(const char *mode, const hv_obj_type_t **type, bool *append) {
    BYTE bits = 0;
    // Letters are counted, so their order does not matter: "rb+" gives 1, 1, 1 and passes, "rw"
    // gives a primary of 2 and fails, and an empty mode leaves it at 0 and fails. An unknown
    // letter sets 99, which later letters can only raise, so it cannot get back to 1.
    int primary = 0, plus = 0, bt = 0;
    *type = &hv_type_vfs_fat_textio;
    *append = false;
    for (const char *c = mode; *c != '\0'; c++) {
        switch (*c) {
            case 'r':
                bits |= FA_READ;
                primary++;
                break;
            case 'w':
                bits |= FA_WRITE | FA_CREATE_ALWAYS;
                primary++;
                break;
            case 'x':
                bits |= FA_WRITE | FA_CREATE_NEW;
                primary++;
                break;
            case 'a':
                bits |= FA_WRITE | FA_OPEN_ALWAYS;
                *append = true;
                primary++;
                break;
            case '+':
                bits |= FA_READ | FA_WRITE;
                plus++;
                break;
            case 'b':
                *type = &hv_type_vfs_fat_fileio;
                bt++;
                break;
            case 't':
                *type = &hv_type_vfs_fat_textio;
                bt++;
                break;
            default:
                primary = 99;
                break;
        }
    }
    if (primary != 1 || plus > 1 || bt > 1) {
        hv_arg_error_invalid(HV_QSTR_mode);
    }
    return bits;
}

hv_obj_t fat_vfs_open(hv_obj_t self_in, hv_obj_t path_in, hv_obj_t mode_in) {
    fs_user_mount_t *vfs = (fs_user_mount_t *)HV_OBJ_TO_PTR(self_in);
    const hv_obj_type_t *type;
    bool append;
    BYTE mode = parse_mode(hv_obj_str_get_str(mode_in), &type, &append);
    // Checked before the engine is called, so that a mode such as "w" cannot empty an existing
    // file on a volume Python may not write.
    if ((mode & FA_WRITE) && !filesystem_is_writable_by_python(vfs)) {
        hv_raise_OSError(HV_EROFS);
    }
    const char *path = hv_obj_str_get_str(path_in);
    pyb_file_obj_t *o = hv_obj_malloc_with_finaliser(pyb_file_obj_t, type);
    FRESULT res = f_open(&vfs->fatfs, &o->fp, path, mode);
    if (res != FR_OK) {
        o->base.type = nullptr;  // the finaliser must not close what never opened
        m_free(o);
        hv_raise_OSError_errno_str(fresult_to_errno(res), path_in);
    }
    if (mode & (FA_CREATE_ALWAYS | FA_CREATE_NEW)) {
        // The engine keeps a new (or emptied) entry in its window only; marking the file modified makes
        // close write it out even when nothing is written to the file.
        o->fp.flag |= FILE_MODIFIED;
    }
    if (!(mode & FA_WRITE)) {
        // Reading only: a cluster map makes seeks fast. Ask the engine what it needs first.
        DWORD probe[2] = {2, 0};
        // The first call gets a table of only two words, and the size read back from its first
        // word decides the real allocation: an answer of 4 gives (4 + 1) * 2 = 10 words. The
        // pointer is reset right after, because the probe lives on this function's stack.
        o->fp.cltbl = probe;
        f_lseek(&o->fp, CREATE_LINKMAP);
        DWORD needed = probe[0];
        o->fp.cltbl = nullptr;
        // The map only speeds up seeking, so running out of memory for it is no error and the file
        // works without one.
        DWORD *table = m_new_maybe(DWORD, (needed + 1) * 2);
        if (table != nullptr) {
            table[0] = (needed + 1) * 2;
            o->fp.cltbl = table;
            // If the map cannot be built the file falls back to walking its chain. Its error state
            // is cleared too, or the failed attempt would make later reads fail.
            if (f_lseek(&o->fp, CREATE_LINKMAP) != FR_OK) {
                o->fp.cltbl = nullptr;
                o->fp.err = 0;
                m_free(table);
            }
        }
    } else if (append) {
        // The position is moved to the end once, at opening. file_write writes at the current
        // position, so after a seek an appending file writes where the seek put it.
        f_lseek(&o->fp, f_size(&o->fp));
    }
    if (on_python_device(vfs)) {
        if (vfs->open_files == HV_OBJ_NULL) vfs->open_files = hv_obj_new_list(0, nullptr);
        hv_obj_list_append(vfs->open_files, HV_OBJ_FROM_PTR(o));
    }
    if (mode & FA_WRITE) {
        o->next_writer = vfs->writers;
        vfs->writers = o;
    }
    return HV_OBJ_FROM_PTR(o);
}

}  // namespace

HV_DEFINE_CONST_FUN_OBJ_3(fat_vfs_open_obj, fat_vfs_open);

FRESULT fat_vfs_sync_writers(fs_user_mount_t *vfs, const pyb_file_obj_t *except) {
    FRESULT first = FR_OK;
    for (pyb_file_obj_t *f = vfs->writers; f != nullptr; f = f->next_writer) {
        // The excepted file is the one its caller is about to sync or close itself. A failure does
        // not stop the walk, so the remaining writers still get their entries written.
        if (f == except) continue;
        FRESULT res = f_sync(&f->fp);
        if (first == FR_OK) first = res;
    }
    return first;
}

void fat_vfs_close_open_files(fs_user_mount_t *vfs) {
    hv_obj_t failure = HV_OBJ_NULL;
    int failed_errno = 0;
    size_t len;
    hv_obj_t *items;
    // Takes the last file on each pass and reads the list again, since closing a file changes the
    // list and may run Python code. The loop ends because both branches below remove the file; a
    // closed file left in the list would keep it running for good.
    while (vfs->open_files != HV_OBJ_NULL && (hv_obj_list_get(vfs->open_files, &len, &items), len > 0)) {
        hv_obj_t file = items[len - 1];
        nlr_buf_t nlr;
        // An exception from the device is caught here for each file, so that one failing file does
        // not leave the others open.
        if (nlr_push(&nlr) == 0) {
            int err = 0;
            if (file_ioctl(file, HV_STREAM_CLOSE, 0, &err) == HV_STREAM_ERROR && failed_errno == 0) {
                failed_errno = err;
            }
            nlr_pop();
        } else {
            // The device raised: the file is closed as far as the engine goes.
            file_of(file)->fp.obj.fs = nullptr;
            // These are the steps that file_ioctl did not reach when the device raised. The volume
            // comes from the parameter, because the file's own pointer to it is already null.
            unlink_writer(vfs, file_of(file));
            forget_open_file(vfs, file);
            if (failure == HV_OBJ_NULL) failure = HV_OBJ_FROM_PTR(nlr.ret_val);
        }
    }
    // An exception raised by the device goes out ahead of an error number, even if the error
    // number came from a file closed earlier.
    if (failure != HV_OBJ_NULL) nlr_jump(HV_OBJ_TO_PTR(failure));
    if (failed_errno != 0) hv_raise_OSError(failed_errno);
}

HV_DEFINE_CONST_OBJ_TYPE(hv_type_vfs_fat_fileio, HV_QSTR_FileIO, TYPEFLAG_ITER_IS_STREAM, print, file_print, iter,
    hv_stream_unbuffered_iter, protocol, &fileio_stream_p, locals_dict, &file_locals);
HV_DEFINE_CONST_OBJ_TYPE(hv_type_vfs_fat_textio, HV_QSTR_TextIOWrapper, TYPEFLAG_ITER_IS_STREAM, print, file_print,
    iter, hv_stream_unbuffered_iter, protocol, &textio_stream_p, locals_dict, &file_locals);
