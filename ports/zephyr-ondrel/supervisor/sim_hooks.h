// Hooks through which a host harness hands the board one program to run and takes how it ended. On the
// board nothing provides them: the defaults (sim_hooks.cpp) offer no program and ignore the result. The
// simulated board's `ondrel run` provides both.
#pragma once

#include <stddef.h>
#include <stdint.h>

// The program to run as the board's code file instead of the drive's: its name and source text. False
// when there is none.
bool port_host_program(const char **name, const uint8_t **text, size_t *len);
// How the run of that program ended: the execution routine's result code. May end the board.
void port_host_program_done(int return_code);
