#!/usr/bin/env bash
# Fuzzes the WAV header reader with damaged files (see fuzz_over_core.sh).
# Usage: tests/fuzz/run_wav_header_fuzz.sh [seconds]   (default 20)
FUZZ_SANITIZERS=address,undefined exec "$(dirname "$0")/fuzz_over_core.sh" wav_header \
  "shared-module/audiocore/wave_header" 1024 "${1:-20}"
