// `ondrel dis FILE.py`: compiles FILE with the board's compiler and prints its bytecode.
#pragma once

// What `ondrel dis --help` shows.
extern const char disassemble_usage[];

// argv: the arguments after "dis". Answers the process exit status (0, 1 for a compile error, 2 for usage).
int disassemble_main(int argc, char **argv);
