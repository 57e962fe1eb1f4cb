// What the main cycle shares with the rest of the supervisor: the request to run a different file next
// time, the text of the last run's uncaught exception (kept by supervisor/shared/traceback.*), and whether
// an interpreter is running (supervisor/shared/interpreter.*).
#pragma once

#include <stdint.h>

// Option bits of a next-code request.
enum : uint8_t {
    SUPERVISOR_NEXT_CODE_OPT_RELOAD_ON_SUCCESS = 0x01,  // after a run that returns 0, run again at once
    SUPERVISOR_NEXT_CODE_OPT_RELOAD_ON_ERROR = 0x02,    // after a failed run, run again at once
    SUPERVISOR_NEXT_CODE_OPT_STICKY_ON_SUCCESS = 0x04,  // keep the request after a successful run
    SUPERVISOR_NEXT_CODE_OPT_STICKY_ON_ERROR = 0x08,    // ... after a failed run
    SUPERVISOR_NEXT_CODE_OPT_STICKY_ON_RELOAD = 0x10,   // ... after a reload
    SUPERVISOR_NEXT_CODE_OPT_NEWLY_SET = 0x20,          // not yet used by a run
};

// One block from the port allocator (it outlives the heap): the fields, then the NUL-terminated strings
// the two pointers point at.
typedef struct supervisor_next_code_info_t {
    uint8_t options;
    const char *working_directory;  // null: none
    const char *filename;
} supervisor_next_code_info_t;

// The pending request, or null.
extern supervisor_next_code_info_t *next_code_configuration;
// The printed form of the last run's uncaught exception (port allocator), or null.
extern char *prev_traceback_string;

bool vm_is_running(void);
