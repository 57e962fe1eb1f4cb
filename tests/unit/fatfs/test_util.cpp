// Helpers of the FAT tests that need no disk: test data, temporary folders, running tools.
#include "tests/unit/fatfs/test_util.h"

#include <stdio.h>
#include <stdlib.h>
#include <sys/wait.h>

std::vector<uint8_t> pattern(uint32_t seed, size_t n) {
    std::vector<uint8_t> v(n);
    uint32_t x = seed * 2654435761u + 12345;
    for (size_t i = 0; i < n; i++) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        v[i] = (uint8_t)x;
    }
    return v;
}

std::string make_temp_dir() {
    // Memory-backed when the host has it: power-loss tests write many images.
    char shm[] = "/dev/shm/fatfs-test-XXXXXX";
    if (char *d = mkdtemp(shm)) return d;
    char t[] = "/tmp/fatfs-test-XXXXXX";
    char *d = mkdtemp(t);
    return d ? d : "/tmp";
}

void remove_tree(const std::string &dir) {
    if (dir.size() > 5) run("rm -rf '" + dir + "'");
}

int run(const std::string &cmd, std::string *out) {
    FILE *p = popen((cmd + " 2>&1").c_str(), "r");
    if (!p) return -1;
    std::string s;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) s.append(buf, n);
    int st = pclose(p);
    if (out) *out = s;
    return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
}

bool have_tool(const char *name) { return run(std::string("command -v ") + name + " >/dev/null") == 0; }
