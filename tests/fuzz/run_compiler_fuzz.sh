#!/usr/bin/env bash
# Fuzzes the lexer, parser and compiler with arbitrary source bytes (see fuzz_over_core.sh).
# Usage: tests/fuzz/run_compiler_fuzz.sh [seconds]   (default 60)
exec "$(dirname "$0")/fuzz_over_core.sh" compiler \
  "reader lexer parse parsenumbase scope emitcommon emitbc emitglue compile showbc" 4096 "${1:-60}"
