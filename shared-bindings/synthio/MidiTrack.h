// synthio.MidiTrack and synthio.from_file.
#pragma once

#include "py/objfun.h"
#include "shared-module/synthio/MidiTrack.h"

// Takes the file by position and the other settings by keyword.
extern const hv_obj_fun_builtin_var_t synthio_from_file_obj;
