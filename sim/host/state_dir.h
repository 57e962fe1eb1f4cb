// Where the `ondrel` command keeps a board's files by default: $ONDREL_HOME, else ~/.ondrel.
#pragma once

#include <string>

// The folder (created if missing).
const std::string &ondrel_state_dir(void);
// A file in that folder, e.g. "flash.img".
std::string ondrel_state_file(const char *name);
