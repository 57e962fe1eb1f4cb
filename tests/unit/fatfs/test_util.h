// Helpers of the FAT tests that need no disk.
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

// Deterministic file content: `n` bytes derived from `seed`.
std::vector<uint8_t> pattern(uint32_t seed, size_t n);
// A fresh temporary directory for a test, removed by the caller with remove_tree.
std::string make_temp_dir();
void remove_tree(const std::string &dir);
// Runs a shell command, answering its exit status and (if out) its output (stdout and stderr).
int run(const std::string &cmd, std::string *out = nullptr);
bool have_tool(const char *name);
