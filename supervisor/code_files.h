// The files the main cycle runs as the user's code: the first of `supported_filenames` that exists, else
// the first of `double_extension_filenames` (a name an editor doubled the extension of, run with a
// warning).
#pragma once

inline constexpr const char *supported_filenames[] = {"code.txt", "code.py", "main.py", "main.txt"};
inline constexpr const char *double_extension_filenames[] = {"code.txt.py", "code.py.txt", "code.txt.txt", "code.py.py",
    "main.txt.py", "main.py.txt", "main.txt.txt", "main.py.py"};
