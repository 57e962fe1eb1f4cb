// Reading a line from the console without echo.
#pragma once

#include "py/hvprint.h"
#include "py/obj.h"

// Writes `prompt` as plain text to `print` ("Password: " for None), then reads console bytes until Enter and answers them as a str.
// Raises KeyboardInterrupt at CTRL-C and EOFError at CTRL-D on an empty line.
hv_obj_t shared_module_getpass_getpass(hv_obj_t prompt, const hv_print_t *print);
