// Defaults of the host-harness hooks (see sim_hooks.h): the board runs its drive's code files.
#include "supervisor/sim_hooks.h"

__attribute__((weak)) bool port_host_program(const char **name, const uint8_t **text, size_t *len) {
    (void)name;
    (void)text;
    (void)len;
    return false;
}

__attribute__((weak)) void port_host_program_done(int return_code) {
    (void)return_code;
}
