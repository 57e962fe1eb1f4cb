/*
 * Settles the state folder from the environment on first use, then builds every path on that
 * cached answer.
 */
#include "sim/host/state_dir.h"

#include <stdlib.h>
#include <sys/stat.h>

const std::string &ondrel_state_dir(void) {
    static const std::string dir = [] {
        const char *home = getenv("ONDREL_HOME");
        // An empty ONDREL_HOME counts as unset.
        std::string d = (home != nullptr && *home != '\0')
                            ? std::string(home)
                            : std::string(getenv("HOME") != nullptr ? getenv("HOME") : ".") + "/.ondrel";
        // Creates only the last path component, so its parent must already exist.
        mkdir(d.c_str(), 0755);
        return d;
    }();
    return dir;
}

std::string ondrel_state_file(const char *name) { return ondrel_state_dir() + "/" + name; }
