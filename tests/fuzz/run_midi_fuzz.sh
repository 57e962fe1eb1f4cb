#!/usr/bin/env bash
# Fuzzes the MIDI file reader (header, track chunk, events and delta times) with arbitrary files (see
# fuzz_over_core.sh).
# Usage: tests/fuzz/run_midi_fuzz.sh [seconds]   (default 10)
FUZZ_SANITIZERS=address,undefined exec "$(dirname "$0")/fuzz_over_core.sh" midi "shared-module/synthio/midi_reader" \
  4096 "${1:-10}"
