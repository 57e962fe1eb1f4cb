// `ondrel drive`: the USB host's view of the board's drive, through the firmware's FAT engine, on one of
// two block sources: a flash image at rest (through the firmware's flash block device), or a running
// board's USB mass-storage disk (through its NBD export). Both show the same disk: block 0 the partition
// table, the FAT volume from block 1.
//   ondrel drive [--flash IMAGE | --socket PATH] ls [PATH]             list a directory (default /)
//   ondrel drive [--flash IMAGE | --socket PATH] get PATH [HOSTPATH]   copy a file out ("-" for standard output)
//   ondrel drive [--flash IMAGE | --socket PATH] put HOSTPATH [PATH]   copy a file or directory tree in
//   ondrel drive [--flash IMAGE | --socket PATH] rm PATH               remove a file or an empty directory
//   ondrel drive [--flash IMAGE | --socket PATH] mkdir PATH            make a directory
//   ondrel drive [--flash IMAGE | --socket PATH] mkfs                  format the drive (label "ONDREL")
// Without either option the running board on the default socket is used when one answers there, else
// the default image ($ONDREL_HOME or ~/.ondrel: drive.sock, flash.img).
#include "sim/host/drive_image.h"
#include "sim/host/image_lock.h"
#include "sim/host/state_dir.h"

#include <dirent.h>
#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "extmod/vfs_blockdev.h"
#include "lib/fatfs/ff.h"
#include "sim/devices/nor_flash.h"
#include "sim/host/nbd_client.h"
#include "supervisor/filesystem.h"
#include "supervisor/flash.h"
#include "supervisor/port.h"

const char drive_image_usage[] =
    "usage: ondrel drive [--flash IMAGE | --socket PATH] <command> [arguments]\n"
    "  ls [PATH]              list a directory of the drive (default /)\n"
    "  get PATH [HOSTPATH]    copy a file out of the drive (HOSTPATH - for standard output)\n"
    "  put HOSTPATH [PATH]    copy a file or a directory tree onto the drive\n"
    "  rm PATH                remove a file or an empty directory\n"
    "  mkdir PATH             make a directory\n"
    "  mkfs                   format the drive (label ONDREL); its files are lost\n"
    "  --flash IMAGE          the board's flash image at rest (not in use by a running board)\n"
    "  --socket PATH          a running board's drive, through its NBD export (ondrel boot --drive-socket)\n"
    "Without either: the board running on $ONDREL_HOME/drive.sock if one answers there, else the image\n"
    "$ONDREL_HOME/flash.img ($ONDREL_HOME defaults to ~/.ondrel); standard error then names the one used.\n"
    "A put that does not fit (counting the space of the file it replaces) changes nothing.\n";

namespace {
const char *const usage = drive_image_usage;

// The drive as the firmware sets it up: a VfsFat record over a native block device, whose FAT disk
// operations are the firmware's own.
fs_user_mount_t drive;

const char *fr_text(FRESULT r) {
    static const char *const texts[] = {"ok", "disk error", "damaged filesystem", "drive not ready", "no such file",
        "no such directory", "invalid name", "access denied (directory not empty, read-only, or drive full)",
        "already exists", "invalid object", "write-protected", "invalid drive", "not mounted",
        "no filesystem on the drive (power the board up once, or use mkfs)", "format failed", "timeout", "locked",
        "out of memory", "too many open files", "invalid parameter"};
    return (unsigned)r < sizeof texts / sizeof texts[0] ? texts[r] : "unknown error";
}

int fail(const char *what, const std::string &path, FRESULT r) {
    fprintf(stderr, "ondrel drive: %s %s: %s\n", what, path.c_str(), fr_text(r));
    return 1;
}

std::string default_image() { return ondrel_state_file("flash.img"); }

// Drive paths are absolute; a leading ":" (as in "ondrel drive get :code.py") is allowed.
std::string drive_path(const char *p) {
    if (*p == ':') p++;
    std::string s = p;
    if (s.empty() || s[0] != '/') s = "/" + s;
    return s;
}

std::string base_name(const std::string &p) {
    size_t n = p.find_last_not_of('/');
    if (n == std::string::npos) return "";
    size_t s = p.find_last_of('/', n);
    return p.substr(s == std::string::npos ? 0 : s + 1, n - (s == std::string::npos ? 0 : s + 1) + 1);
}

bool is_drive_dir(FATFS *fs, const std::string &p) {
    if (p == "/") return true;
    FILINFO fi;
    return f_stat(fs, p.c_str(), &fi) == FR_OK && (fi.fattrib & AM_DIR);
}

int cmd_ls(FATFS *fs, const std::string &path) {
    FF_DIR d;
    FRESULT r = f_opendir(fs, &d, path.c_str());
    if (r == FR_NO_PATH) {
        FILINFO fi;
        if (f_stat(fs, path.c_str(), &fi) == FR_OK) {  // a file: list just it
            printf("%10llu  %s\n", (unsigned long long)fi.fsize, fi.fname);
            return 0;
        }
    }
    if (r != FR_OK) return fail("cannot list", path, r);
    static FILINFO fi;
    while ((r = f_readdir(&d, &fi)) == FR_OK && fi.fname[0]) {
        if (fi.fattrib & AM_DIR)
            printf("%10s  %s/\n", "<DIR>", fi.fname);
        else
            printf("%10llu  %s\n", (unsigned long long)fi.fsize, fi.fname);
    }
    f_closedir(&d);
    return r == FR_OK ? 0 : fail("cannot list", path, r);
}

int fail_because(const char *what, const std::string &path, const char *why) {
    fprintf(stderr, "ondrel drive: %s %s: %s\n", what, path.c_str(), why);
    return 1;
}

int cmd_get(FATFS *fs, const std::string &src, const char *dest_arg) {
    if (is_drive_dir(fs, src)) return fail_because("cannot read", src, "is a directory");
    FIL f;
    FRESULT r = f_open(fs, &f, src.c_str(), FA_READ);
    if (r != FR_OK) return fail("cannot read", src, r);
    std::string dest = dest_arg ? dest_arg : base_name(src);
    struct stat st;
    if (dest != "-" && stat(dest.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) dest += "/" + base_name(src);
    FILE *out = dest == "-" ? stdout : fopen(dest.c_str(), "wb");
    if (!out) {
        f_close(&f);
        fprintf(stderr, "ondrel drive: cannot write %s: %s\n", dest.c_str(), strerror(errno));
        return 1;
    }
    static BYTE buf[16384];
    UINT br = 1;
    while (br && (r = f_read(&f, buf, sizeof buf, &br)) == FR_OK) fwrite(buf, 1, br, out);
    f_close(&f);
    bool ok = (out == stdout ? fflush(out) : fclose(out)) == 0;
    if (r != FR_OK) return fail("cannot read", src, r);
    return ok ? 0 : 1;
}

// ---- put: room is checked first, and a file is replaced only once its new contents are written ----

uint64_t cluster_bytes(FATFS *fs) { return (uint64_t)fs->csize * FF_MAX_SS; }
uint64_t clusters_for(FATFS *fs, uint64_t bytes) { return (bytes + cluster_bytes(fs) - 1) / cluster_bytes(fs); }

// What putting a host tree takes: clusters for its files and new directories, and clusters freed by the
// drive's files that it replaces.
struct room_needed {
    uint64_t clusters = 0;
    uint64_t freed = 0;
};

// Adds what putting `src` as `dest` takes; false after printing why `src` cannot be read.
bool add_room(FATFS *fs, const std::string &src, const std::string &dest, room_needed &room) {
    struct stat st;
    if (stat(src.c_str(), &st) != 0) {
        fprintf(stderr, "ondrel drive: cannot read %s: %s\n", src.c_str(), strerror(errno));
        return false;
    }
    FILINFO old;
    bool exists = f_stat(fs, dest.c_str(), &old) == FR_OK;
    if (!S_ISDIR(st.st_mode)) {
        room.clusters += clusters_for(fs, (uint64_t)st.st_size);
        if (exists && !(old.fattrib & AM_DIR)) room.freed += clusters_for(fs, old.fsize);
        return true;
    }
    if (!exists) room.clusters++;  // the new directory's first cluster
    DIR *d = opendir(src.c_str());
    if (!d) return true;  // put_tree reports it
    bool ok = true;
    while (struct dirent *e = readdir(d)) {
        if (strcmp(e->d_name, ".") == 0 || strcmp(e->d_name, "..") == 0) continue;
        ok = ok && add_room(fs, src + "/" + e->d_name, (dest == "/" ? "" : dest) + "/" + e->d_name, room);
    }
    closedir(d);
    return ok;
}

// Free clusters on the volume, or 0 when the engine cannot say.
uint64_t free_clusters(FATFS *fs) {
    DWORD n = 0;
    return f_getfree(fs, &n) == FR_OK ? n : 0;
}

int no_room(FATFS *fs, const std::string &dest) {
    char why[96];
    snprintf(why, sizeof why, "not enough space on the drive (%llu bytes free)",
        (unsigned long long)(free_clusters(fs) * cluster_bytes(fs)));
    return fail_because("cannot write", dest, why);
}

// Copies the host file `in` into a new drive file `dest`; on failure the partial file is removed.
FRESULT write_new_file(FATFS *fs, FILE *in, const std::string &dest) {
    FIL f;
    FRESULT r = f_open(fs, &f, dest.c_str(), FA_WRITE | FA_CREATE_ALWAYS);
    if (r != FR_OK) return r;
    static BYTE buf[16384];
    size_t n;
    UINT bw = 0;
    while (r == FR_OK && (n = fread(buf, 1, sizeof buf, in)) > 0) {
        r = f_write(&f, buf, (UINT)n, &bw);
        if (r == FR_OK && bw != n) r = FR_DENIED;  // the drive is full
    }
    FRESULT rc = f_close(&f);
    if (r == FR_OK) r = rc;
    if (r != FR_OK) f_unlink(fs, dest.c_str());
    return r;
}

int put_file(FATFS *fs, const std::string &src, const std::string &dest) {
    FILE *in = fopen(src.c_str(), "rb");
    if (!in) {
        fprintf(stderr, "ondrel drive: cannot read %s: %s\n", src.c_str(), strerror(errno));
        return 1;
    }
    struct stat st;
    uint64_t need = fstat(fileno(in), &st) == 0 ? clusters_for(fs, (uint64_t)st.st_size) : 0;
    FILINFO old;
    bool replacing = f_stat(fs, dest.c_str(), &old) == FR_OK;
    if (replacing && (old.fattrib & AM_DIR)) {
        fclose(in);
        return fail_because("cannot write", dest, "is a directory");
    }
    uint64_t free = free_clusters(fs);
    std::string temporary = dest + ".ondrel-put";
    FILINFO other;
    FRESULT r;
    if (!replacing) {
        r = write_new_file(fs, in, dest);
    } else if (need + 1 <= free && f_stat(fs, temporary.c_str(), &other) == FR_NO_FILE) {
        // Room for both (and a directory cluster for the new name): the old file goes only once the new
        // one is complete.
        r = write_new_file(fs, in, temporary);
        if (r == FR_OK && (r = f_unlink(fs, dest.c_str())) != FR_OK) f_unlink(fs, temporary.c_str());
        // Should the rename fail, the new contents stay under the temporary name.
        if (r == FR_OK) r = f_rename(fs, temporary.c_str(), dest.c_str());
    } else if (need <= free + clusters_for(fs, old.fsize)) {
        // It fits only in the old file's place: write over it.
        r = write_new_file(fs, in, dest);
    } else {
        fclose(in);
        return no_room(fs, dest);
    }
    fclose(in);
    if (r == FR_DENIED && free_clusters(fs) < need) return no_room(fs, dest);
    return r == FR_OK ? 0 : fail("cannot write", dest, r);
}

int put_tree(FATFS *fs, const std::string &src, const std::string &dest) {
    struct stat st;
    if (stat(src.c_str(), &st) != 0) {
        fprintf(stderr, "ondrel drive: cannot read %s: %s\n", src.c_str(), strerror(errno));
        return 1;
    }
    if (!S_ISDIR(st.st_mode)) return put_file(fs, src, dest);
    FRESULT r = f_mkdir(fs, dest.c_str());
    if (r != FR_OK && r != FR_EXIST) return fail("cannot make", dest, r);
    DIR *d = opendir(src.c_str());
    if (!d) {
        fprintf(stderr, "ondrel drive: cannot read %s: %s\n", src.c_str(), strerror(errno));
        return 1;
    }
    std::vector<std::string> names;
    while (struct dirent *e = readdir(d)) {
        if (strcmp(e->d_name, ".") != 0 && strcmp(e->d_name, "..") != 0) names.push_back(e->d_name);
    }
    closedir(d);
    int rc = 0;
    for (const std::string &n : names) rc |= put_tree(fs, src + "/" + n, (dest == "/" ? "" : dest) + "/" + n);
    return rc;
}

bool has_entries(FATFS *fs, const std::string &dir) {
    FF_DIR d;
    if (f_opendir(fs, &d, dir.c_str()) != FR_OK) return false;
    static FILINFO fi;
    bool any = f_readdir(&d, &fi) == FR_OK && fi.fname[0];
    f_closedir(&d);
    return any;
}

int cmd_rm(FATFS *fs, const std::string &path) {
    FRESULT r = f_unlink(fs, path.c_str());
    if (r == FR_DENIED && is_drive_dir(fs, path) && has_entries(fs, path)) {
        return fail_because("cannot remove", path, "directory not empty");
    }
    return r == FR_OK ? 0 : fail("cannot remove", path, r);
}

int cmd_mkdir(FATFS *fs, const std::string &path) {
    FRESULT r = f_mkdir(fs, path.c_str());
    return r == FR_OK ? 0 : fail("cannot make", path, r);
}

int cmd_mkfs(FATFS *fs) {
    static BYTE work[512];
    FRESULT r = f_mkfs(fs, FM_ANY, 0, work, sizeof work);
    if (r == FR_OK) r = f_mount(fs);
    if (r == FR_OK) r = f_setlabel(fs, "ONDREL");
    return r == FR_OK ? 0 : fail("cannot format", "the drive", r);
}


// ---- The running board's drive: blocks through the NBD client ----

constexpr uint32_t block_size = 512;
nbd_client client;

nbd_client *client_of(void *ctx) { return (nbd_client *)ctx; }

int nbd_read_blocks(void *ctx, uint8_t *dest, uint32_t block, uint32_t num_blocks) {
    int rc = nbd_client_read(client_of(ctx), dest, (uint64_t)block * block_size, num_blocks * block_size);
    return rc == 0 ? 0 : -HV_EIO;
}

int nbd_write_blocks(void *ctx, const uint8_t *src, uint32_t block, uint32_t num_blocks) {
    int rc = nbd_client_write(client_of(ctx), src, (uint64_t)block * block_size, num_blocks * block_size);
    return rc == 0 ? 0 : -HV_EIO;
}

int nbd_sync(void *ctx) {
    nbd_client_flush(client_of(ctx));
    return 0;
}

int nbd_count(void *ctx, uint32_t *blocks) {
    *blocks = (uint32_t)(client_of(ctx)->size / block_size);
    return 0;
}

int nbd_block_size(void *, uint32_t *bytes) {
    *bytes = block_size;
    return 0;
}

int nbd_ioctl(void *ctx, hv_vfs_blockdev_ioctl_t op, uint32_t) {
    switch (op) {
        case hv_vfs_blockdev_ioctl_t::INIT:
            return 0;
        case hv_vfs_blockdev_ioctl_t::DEINIT:
            return nbd_sync(ctx);
        default:
            return -HV_EOPNOTSUPP;
    }
}

const hv_vfs_blockdev_ops_t nbd_blockdev_ops = {
    nbd_read_blocks, nbd_write_blocks, nbd_sync, nbd_count, nbd_block_size, nbd_ioctl};

// Sets `drive` up over the export; a read-only export (the board gave its drive to Python code) is a
// write-protected disk to the engine.
void init_nbd_drive() {
    memset(&drive, 0, sizeof drive);
    drive.base.type = &hv_fat_vfs_type;
    drive.blockdev.block_size = block_size;
    hv_vfs_blockdev_init_native(&drive.blockdev, &nbd_blockdev_ops, &client);
    if (nbd_client_read_only(&client)) drive.blockdev.flags |= BLOCKDEV_USB_WRITABLE | BLOCKDEV_CONCURRENT_PROTECTION;
    fat_vfs_attach_disk(&drive);
    drive.fatfs.part = 1;
}

// Runs one command on the mounted (or, for mkfs, the unformatted) volume of `drive`.
int run_command(const std::string &cmd, int nargs, char **args, const std::string &where) {
    FATFS *fs = &drive.fatfs;
    if (cmd == "mkfs") return cmd_mkfs(fs);
    FRESULT r = f_mount(fs);
    int status;
    if (r != FR_OK) {
        status = fail("cannot open the drive in", where, r);
    } else if (cmd == "ls") {
        status = cmd_ls(fs, drive_path(nargs ? args[0] : "/"));
    } else if (cmd == "get") {
        status = cmd_get(fs, drive_path(args[0]), nargs > 1 ? args[1] : nullptr);
    } else if (cmd == "put") {
        status = drive_put(fs, args[0], nargs > 1 ? args[1] : nullptr);
    } else if (cmd == "rm") {
        status = cmd_rm(fs, drive_path(args[0]));
    } else {
        status = cmd_mkdir(fs, drive_path(args[0]));
    }
    f_umount(fs);
    return status;
}

// `chosen`: the drive was picked without an option; standard error then says which one it is.
int on_image(const std::string &image, bool chosen, const std::string &cmd, int nargs, char **args) {
    struct stat st;
    if (stat(image.c_str(), &st) != 0) {
        if (cmd != "mkfs") {
            fprintf(stderr, "ondrel drive: no flash image %s (ondrel boot makes one, or use mkfs)\n", image.c_str());
            return 1;
        }
        size_t slash = image.find_last_of('/');
        if (slash != std::string::npos && slash > 0) mkdir(image.substr(0, slash).c_str(), 0755);
    }
    if (!lock_flash_image(image.c_str(), "ondrel drive") || !drive_attach_flash_image(image.c_str())) return 1;
    if (chosen) fprintf(stderr, "ondrel drive: the flash image %s (at rest)\n", image.c_str());
    port_heap_init();
    supervisor_flash_init();
    memset(&drive, 0, sizeof drive);
    supervisor_flash_init_vfs(&drive);  // the volume behind the partition table
    int status = run_command(cmd, nargs, args, image);
    supervisor_flash_release_cache();
    nor_flash_sync();
    return status;
}

// Says why the export on `path` could not be used: nothing there (rc from connect), or a server that
// answered but refused (-EPROTO: busy, no medium) or did not answer in time.
int no_drive_on(const std::string &path, int rc, const std::string &why) {
    if (rc == -EPROTO || rc == -ETIMEDOUT) {
        fprintf(stderr, "ondrel drive: the board's drive on %s: %s\n", path.c_str(), why.c_str());
    } else {
        fprintf(stderr, "ondrel drive: no board's drive on %s: %s\n", path.c_str(), why.c_str());
    }
    return 1;
}

// `chosen`: the board on the default socket answered, and the client is attached to its export.
int on_socket(const std::string &path, bool chosen, const std::string &cmd, int nargs, char **args) {
    std::string why;
    int rc = chosen ? 0 : nbd_client_open(&client, path.c_str(), "", &why);
    if (rc != 0) return no_drive_on(path, rc, why);
    if (chosen) fprintf(stderr, "ondrel drive: the running board's drive on %s\n", path.c_str());
    port_heap_init();
    init_nbd_drive();
    int status = run_command(cmd, nargs, args, "the board's drive on " + path);
    nbd_client_close(&client);
    return status;
}

}  // namespace

bool drive_attach_flash_image(const char *image) {
    int rc = nor_flash_attach(image);
    if (rc == 0) return true;
    fprintf(stderr, "ondrel: cannot open the flash image %s: %s\n", image != nullptr ? image : "in memory",
        rc == -EINVAL ? "not an image of the board's 8 MiB flash" : strerror(-rc));
    return false;
}

int drive_put(FATFS *fs, const char *src, const char *dest_arg) {
    // Onto a directory (the root when none is named) the file or tree keeps its own name, as with cp.
    std::string dest = dest_arg ? drive_path(dest_arg) : "/";
    if (is_drive_dir(fs, dest) && base_name(src) != "") dest = (dest == "/" ? "" : dest) + "/" + base_name(src);
    room_needed room;
    if (!add_room(fs, src, dest, room)) return 1;
    if (room.clusters > free_clusters(fs) + room.freed) return no_room(fs, dest);
    return put_tree(fs, src, dest);
}

int drive_image_main(int argc, char **argv) {
    std::string image, socket_path;
    int i = 0;
    if (i < argc && (strcmp(argv[i], "--help") == 0 || strcmp(argv[i], "-h") == 0)) {
        fputs(usage, stdout);
        return 0;
    }
    while (i + 1 < argc && (strcmp(argv[i], "--flash") == 0 || strcmp(argv[i], "--socket") == 0)) {
        (strcmp(argv[i], "--flash") == 0 ? image : socket_path) = argv[i + 1];
        i += 2;
    }
    if (i >= argc || (!image.empty() && !socket_path.empty())) {
        fputs(usage, stderr);
        return 2;
    }
    std::string cmd = argv[i++];
    int nargs = argc - i;
    char **args = argv + i;
    struct {
        const char *name;
        int min, max;
    } const shapes[] = {{"ls", 0, 1}, {"get", 1, 2}, {"put", 1, 2}, {"rm", 1, 1}, {"mkdir", 1, 1}, {"mkfs", 0, 0}};
    bool known = false;
    for (const auto &s : shapes) {
        if (cmd == s.name) {
            known = true;
            if (nargs < s.min || nargs > s.max) {
                fputs(usage, stderr);
                return 2;
            }
        }
    }
    if (!known) {
        fprintf(stderr, "ondrel drive: unknown command %s\n%s", cmd.c_str(), usage);
        return 2;
    }
    if (!socket_path.empty()) return on_socket(socket_path, false, cmd, nargs, args);
    bool chosen = image.empty();
    if (image.empty()) {
        // A board running on the default socket owns its image: go through its drive instead.
        // (Nothing listening there, or no socket at all: the image is at rest.)
        std::string default_socket = ondrel_state_file("drive.sock");
        std::string why;
        int rc = nbd_client_open(&client, default_socket.c_str(), "", &why);
        if (rc == 0) return on_socket(default_socket, true, cmd, nargs, args);
        if (rc == -EPROTO || rc == -ETIMEDOUT) return no_drive_on(default_socket, rc, why);
        image = default_image();
    }
    return on_image(image, chosen, cmd, nargs, args);
}
