// `ondrel run FILE.py [options]`: runs FILE as the code file of a fresh simulated board, once.
#pragma once

// What `ondrel run --help` shows.
extern const char run_program_usage[];

// argv: the arguments after "run". Answers the process exit status.
int run_program_main(int argc, char **argv);
