// The run status of the status bar (see execution_status.h).
#include "supervisor/shared/execution_status.h"

#include "py/hvprint.h"
#include "py/obj.h"
#include "supervisor/serial.h"
#include "supervisor/shared/translate/translate.h"

// Picks one of three status texts, in fixed order, and sends it to the console; the state is only
// read here.
pyexec_result_t _exec_result;
const char *_current_executing_filename = nullptr;

namespace {
// Writes the status text through the console.
void serial_strn(void *, const char *str, size_t len) { serial_write_substring(str, len); }
const hv_print_t serial_print = {nullptr, serial_strn};
}  // namespace

void supervisor_execution_status(void) {
    // Tested first because _exec_result can still describe the previous run while a new one is
    // under way.
    if (_current_executing_filename != nullptr) {
        serial_write(_current_executing_filename);
    } else if ((_exec_result.return_code & RESULT_EXCEPTION) && _exec_result.exception_line > 0
               && _exec_result.exception != HV_OBJ_NULL) {
        hv_printf(&serial_print, "%d@%s %q", (int)_exec_result.exception_line, _exec_result.exception_filename,
            hv_obj_get_type_qstr(_exec_result.exception));
    } else {
        // Also reached after an exception whose line is 0 or whose object has been cleared.
        hv_rom_error_text_t done = HV_ERROR_TEXT("Done");
        char text[8];
        serial_write(decompress(done, text));
    }
}
