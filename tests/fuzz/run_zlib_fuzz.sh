#!/usr/bin/env bash
# Fuzzes zlib.decompress with arbitrary streams of every header kind (see fuzz_over_core.sh); the inflater
# is the system zlib, the glue and the target are instrumented with AddressSanitizer and
# UndefinedBehaviorSanitizer.
# Usage: tests/fuzz/run_zlib_fuzz.sh [seconds]   (default 30)
FUZZ_LIBS=-lz FUZZ_SANITIZERS=address,undefined exec "$(dirname "$0")/fuzz_over_core.sh" zlib \
  "raise shared-module/zlib/decompress" 8192 "${1:-30}"
