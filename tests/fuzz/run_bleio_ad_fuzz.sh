#!/usr/bin/env bash
# Fuzzes the Bluetooth advertising data parser and prefix matcher (see fuzz_over_core.sh).
# Usage: tests/fuzz/run_bleio_ad_fuzz.sh [seconds]   (default 20)
FUZZ_SANITIZERS=address,undefined exec "$(dirname "$0")/fuzz_over_core.sh" bleio_ad \
  "shared-module/_bleio/advertising_data" 300 "${1:-20}"
