#!/usr/bin/env bash
# Fuzzes the wiring file's reader with damaged files (see fuzz_over_core.sh).
# Usage: tests/fuzz/run_wiring_fuzz.sh [seconds]   (default 20)
FUZZ_SANITIZERS=address,undefined exec "$(dirname "$0")/fuzz_over_core.sh" wiring \
  "sim/host/wiring_file sim/host/toml_syntax sim/devices/pin_names sim/devices/sd_card" 4096 "${1:-20}"
