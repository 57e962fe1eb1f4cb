#!/usr/bin/env bash
# Fuzzes the MessagePack reader, and the packer on what it reads, with arbitrary bytes (see
# fuzz_over_core.sh).
# Usage: tests/fuzz/run_msgpack_fuzz.sh [seconds]   (default 30)
FUZZ_SANITIZERS=address,undefined FUZZ_BOARD_SOURCES=shared-bindings/msgpack/ExtType \
  exec "$(dirname "$0")/fuzz_over_core.sh" msgpack "shared-module/msgpack/__init__ shared-bindings/msgpack/__init__" \
  4096 "${1:-30}"
