// Fuzz target: arbitrary bytes as a wiring file (sim/host/wiring_file, behind its grammar check, over
// toml++). Every input is either read or refused with "FILE:LINE: reason", the line one of the file's, and
// a refused file describes no part.
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <string>

#include "sim/host/wiring.h"
#include "tests/fuzz/served_card_image.h"

namespace {
const char file_name[] = "card/w.toml";
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    std::string text((const char *)data, size);
    wiring w;
    std::string error;
    if (wiring_parse(text, file_name, w, error)) {
        if (!error.empty()) abort();
        return 0;
    }
    if (!w.entries.empty()) abort();  // a refused file describes nothing
    // "card/w.toml:LINE: reason", LINE from 1 to the number of lines the file has.
    size_t prefix = strlen(file_name);
    if (error.compare(0, prefix + 1, std::string(file_name) + ":") != 0) abort();
    char *end = nullptr;
    long line = strtol(error.c_str() + prefix + 1, &end, 10);
    long lines = 1;
    for (size_t i = 0; i < size; i++) lines += data[i] == '\n';
    if (line < 1 || line > lines || strncmp(end, ": ", 2) != 0 || end[2] == '\0') abort();
    return 0;
}
