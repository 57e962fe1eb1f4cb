// A tree of directories and files used to compare what the engine and independent tools see.
#pragma once

#include <stdint.h>

#include <map>
#include <string>
#include <vector>

#include "lib/fatfs/ff.h"

struct Tree {
    std::vector<std::string> dirs;                      // absolute, parents first
    std::map<std::string, std::vector<uint8_t>> files;  // absolute path -> content
};

// The standard test tree: nested directories, long and short names, names differing only in case
// (written as one file), sizes from 0 bytes to `big` bytes, `many` files in one directory.
Tree make_tree(size_t big, int many);

// Through the engine (the volume is mounted).
bool write_tree(FATFS *fs, const Tree &t, std::string *why);
// Reads every file and directory below "/" into out.
bool read_tree(FATFS *fs, Tree &out, std::string *why);
// On the host file system below `root`.
bool write_host_tree(const std::string &root, const Tree &t);
bool read_host_tree(const std::string &root, Tree &out);
// Empty when equal, else the first difference.
std::string compare_trees(const Tree &want, const Tree &got);
