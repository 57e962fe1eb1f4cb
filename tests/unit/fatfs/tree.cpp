// The shared test tree, written and read through the engine and on the host.
#include "tests/unit/fatfs/tree.h"

#include <stdio.h>
#include <string.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "tests/unit/fatfs/test_util.h"

// Builds a reference tree in memory, copies it to a FAT volume or a host directory, reads either
// side back into a Tree and reports the first difference. One path string, absolute with a leading
// slash, serves as the engine's path, as the suffix of the host root and as the map key, so
// results from both sides compare directly. The volume must be mounted before write_tree or
// read_tree, and both stop at the first error and describe it in `why`, which must not be null.
Tree make_tree(size_t big, int many) {
    Tree t;
    t.dirs = {"/Nested", "/Nested/Level Two", "/Nested/Level Two/level3", "/Nested/Level Two/level3/4", "/many", "/lib",
        "/UPPER DIR"};
    // The path seeds the content, so data that ends up under the wrong name shows as a difference.
    // std::hash is only sure to repeat within one run, so trees of separate runs may not match.
    auto add = [&](const std::string &p, size_t n) { t.files[p] = pattern((uint32_t)std::hash<std::string>()(p), n); };
    add("/README.TXT", 100);
    add("/lower.txt", 0);
    add("/code.py", 22);
    add("/Mixed Case Name.Py", 3000);
    add("/CaseTest.txt", 77);  // also written as /CASETEST.TXT: one file keeping the first name's case
    add("/a.b.c.d", 513);
    add("/name with  two  spaces.txt", 4096);
    add("/Nested/Level Two/level3/4/deep file with a long name.data", 70000);
    add("/Nested/Level Two/sector.bin", 512);
    add("/Nested/one.cluster+1", 4097);
    add("/lib/module.py", 1234);
    add("/UPPER DIR/UPPER FILE NAME.TXT", 10);
    add("/big.bin", big);
    for (int i = 0; i < many; i++) {
        char name[80];
        if (i % 3 == 0)
            snprintf(name, sizeof name, "/many/F%04d.TXT", i);
        else if (i % 3 == 1)
            snprintf(name, sizeof name, "/many/entry number %d with a long name.txt", i);
        else
            snprintf(name, sizeof name, "/many/x%d", i);
        // Sizes wrap below 1500: entry 0 is empty, entry 40 has 1480 bytes and entry 41 has 1517 %
        // 1500 = 17.
        add(name, (size_t)(i * 37 % 1500));
    }
    return t;
}

bool write_tree(FATFS *fs, const Tree &t, std::string *why) {
    // f_mkdir creates a single level, so a parent has to come before its children.
    for (const auto &d : t.dirs) {
        FRESULT r = f_mkdir(fs, d.c_str());
        if (r != FR_OK) {
            *why = "mkdir " + d + " " + std::to_string(r);
            return false;
        }
    }
    for (const auto &[path, data] : t.files) {
        std::vector<std::string> names = {path};
        // FAT matches names without regard to case, so the second open truncates and rewrites the
        // first file. Were it to create another entry, compare_trees would answer "extra
        // /CASETEST.TXT".
        if (path == "/CaseTest.txt") names = {"/CaseTest.txt", "/CASETEST.TXT"};
        for (const auto &name : names) {
            FIL f;
            FRESULT r = f_open(fs, &f, name.c_str(), FA_WRITE | FA_CREATE_ALWAYS);
            if (r != FR_OK) {
                *why = "open " + name + " " + std::to_string(r);
                return false;
            }
            // The 70000-byte file goes out as 40000 and then 30000 bytes. An empty file skips the
            // loop and exists through open and close alone.
            for (size_t at = 0; at < data.size();) {
                UINT n = (UINT)std::min<size_t>(data.size() - at, 40000 + at % 1000), bw;
                r = f_write(&f, data.data() + at, n, &bw);
                // A full volume gives FR_OK with a short count, so bw has to be checked too.
                if (r != FR_OK || bw != n) {
                    *why = "write " + name;
                    return false;
                }
                at += n;
            }
            if ((r = f_close(&f)) != FR_OK) {
                *why = "close " + name;
                return false;
            }
        }
    }
    return true;
}

static bool read_dir(FATFS *fs, const std::string &dir, Tree &out, std::string *why) {
    FF_DIR d;
    FRESULT r = f_opendir(fs, &d, dir.empty() ? "/" : dir.c_str());
    if (r != FR_OK) {
        *why = "opendir " + dir + " " + std::to_string(r);
        return false;
    }
    // Names are copied out and the directory is closed before descending, because the recursive
    // calls overwrite the one static `fi`.
    std::vector<std::pair<std::string, bool>> entries;
    static FILINFO fi;
    while ((r = f_readdir(&d, &fi)) == FR_OK && fi.fname[0]) entries.push_back({fi.fname, (fi.fattrib & AM_DIR) != 0});
    f_closedir(&d);
    // The loop ends on an empty name (end of directory) as well as on an error; r tells them
    // apart.
    if (r != FR_OK) {
        *why = "readdir " + dir;
        return false;
    }
    for (const auto &[name, is_dir] : entries) {
        std::string path = dir + "/" + name;
        if (is_dir) {
            out.dirs.push_back(path);
            if (!read_dir(fs, path, out, why)) return false;
            continue;
        }
        FIL f;
        if ((r = f_open(fs, &f, path.c_str(), FA_READ)) != FR_OK) {
            *why = "open " + path + " " + std::to_string(r);
            return false;
        }
        std::vector<uint8_t> data((size_t)f_size(&f));
        UINT br = 0;
        r = f_read(&f, data.data(), (UINT)data.size(), &br);
        f_close(&f);
        if (r != FR_OK || br != data.size()) {
            *why = "read " + path;
            return false;
        }
        out.files[path] = std::move(data);
    }
    return true;
}

// The root is passed as "" so that joined paths start with one slash, not two. Entries are added
// to `out`, which is not cleared first.
bool read_tree(FATFS *fs, Tree &out, std::string *why) { return read_dir(fs, "", out, why); }

bool write_host_tree(const std::string &root, const Tree &t) {
    namespace fsys = std::filesystem;
    for (const auto &d : t.dirs) fsys::create_directories(root + d);
    for (const auto &[path, data] : t.files) {
        std::ofstream o(root + path, std::ios::binary);
        o.write((const char *)data.data(), (std::streamsize)data.size());
        if (!o) return false;
    }
    return true;
}

// `root` must have no trailing slash: cutting its length off "/tmp/t/lib" has to leave "/lib", the
// form used in make_tree.
bool read_host_tree(const std::string &root, Tree &out) {
    namespace fsys = std::filesystem;
    for (auto it = fsys::recursive_directory_iterator(root); it != fsys::recursive_directory_iterator(); ++it) {
        std::string rel = it->path().string().substr(root.size());
        if (it->is_directory()) {
            out.dirs.push_back(rel);
        } else {
            std::ifstream i(it->path(), std::ios::binary);
            out.files[rel] =
                std::vector<uint8_t>((std::istreambuf_iterator<char>(i)), std::istreambuf_iterator<char>());
        }
    }
    return true;
}

// Directories are compared as sorted copies, since each reader lists them in its own order.
std::string compare_trees(const Tree &want, const Tree &got) {
    auto a = want.dirs, b = got.dirs;
    std::sort(a.begin(), a.end());
    std::sort(b.begin(), b.end());
    if (a != b) {
        std::string s = "directories differ:";
        for (auto &x : b) s += " " + x;
        return s;
    }
    for (const auto &[path, data] : want.files) {
        auto it = got.files.find(path);
        if (it == got.files.end()) return "missing " + path;
        if (it->second != data) return "content of " + path + " (" + std::to_string(it->second.size()) + " bytes)";
    }
    for (const auto &[path, data] : got.files) {
        if (!want.files.count(path)) return "extra " + path;
    }
    return "";
}
