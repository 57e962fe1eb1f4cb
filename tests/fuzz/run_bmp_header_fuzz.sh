#!/usr/bin/env bash
# Fuzzes the BMP reader (headers, colour table, pixel reads) with damaged files (see fuzz_over_core.sh).
# Usage: tests/fuzz/run_bmp_header_fuzz.sh [seconds]   (default 20)
FUZZ_SANITIZERS=address,undefined exec "$(dirname "$0")/fuzz_over_core.sh" bmp_header \
  "shared-module/displayio/bmp_header" 4096 "${1:-20}"
