#!/usr/bin/env bash
# Fuzzes the on-disk font file reader with damaged files (see fuzz_over_core.sh).
# Usage: tests/fuzz/run_font_fuzz.sh [seconds]   (default 20)
FUZZ_SANITIZERS=address,undefined exec "$(dirname "$0")/fuzz_over_core.sh" font \
  "shared-module/lvfontio/font_file" 4096 "${1:-20}"
