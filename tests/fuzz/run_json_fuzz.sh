#!/usr/bin/env bash
# Fuzzes the JSON reader with arbitrary text (see fuzz_over_core.sh).
# Usage: tests/fuzz/run_json_fuzz.sh [seconds]   (default 30)
FUZZ_SANITIZERS=address,undefined exec "$(dirname "$0")/fuzz_over_core.sh" json "extmod/modjson" 4096 "${1:-30}"
