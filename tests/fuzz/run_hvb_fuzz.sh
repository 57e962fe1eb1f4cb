#!/usr/bin/env bash
# Fuzzes the .hvb loader and its checks with arbitrary files (see fuzz_over_core.sh).
# Usage: tests/fuzz/run_hvb_fuzz.sh [seconds]   (default 60)
exec "$(dirname "$0")/fuzz_over_core.sh" hvb "reader persistentcode hvb_verify emitglue showbc bc vm raise" 8192 \
  "${1:-60}"
