#!/usr/bin/env bash
# Fuzzes the simulated radio medium's frame decoder with arbitrary datagrams (see fuzz_over_core.sh).
# Usage: tests/fuzz/run_radio_frame_fuzz.sh [seconds]   (default 10)
FUZZ_SANITIZERS=address,undefined exec "$(dirname "$0")/fuzz_over_core.sh" radio_frame "sim/devices/radio" 512 \
  "${1:-10}"
