#!/usr/bin/env bash
# Builds the FAT engine fuzz target (32-bit clang with libFuzzer and AddressSanitizer) in its own
# build folder, replays the checked-in corpus, then fuzzes for a while with a fixed seed.
# Any crash, leak, hang (timeout) or sanitizer report fails the script.
# Usage: tests/fuzz/run_fatfs_fuzz.sh [seconds]   (default 60; FUZZ_BUILD_DIR overrides the build folder)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
build=${FUZZ_BUILD_DIR:-$root/build-fuzz-fatfs}
seconds=${1:-60}
cxx=$(command -v clang++-14 || command -v clang++ || true)
if [ -z "$cxx" ]; then
  echo "run_fatfs_fuzz: SKIPPED: clang++-14 is not installed (tools/setup.sh installs clang-14)"
  exit 0
fi
mkdir -p "$build/corpus" "$build/artifacts"
"$cxx" -m32 -std=c++20 -g -O1 -fno-omit-frame-pointer -fsanitize=fuzzer,address,undefined \
  -fno-sanitize-recover=undefined -I"$root" \
  "$root"/lib/fatfs/ff.cpp "$root"/lib/fatfs/ff_file.cpp "$root"/lib/fatfs/ff_mkfs.cpp "$root"/lib/fatfs/ff_unicode.cpp \
  "$here/fatfs_exercise.cpp" "$here/fatfs_fuzz.cpp" -o "$build/fatfs_fuzz"
export ASAN_OPTIONS=detect_leaks=1:allocator_may_return_null=1
echo "run_fatfs_fuzz: replaying $(ls "$here/corpus/fatfs" | wc -l) corpus inputs"
"$build/fatfs_fuzz" -runs=0 -timeout=10 -artifact_prefix="$build/artifacts/" "$here/corpus/fatfs"
echo "run_fatfs_fuzz: fuzzing for ${seconds}s"
"$build/fatfs_fuzz" -seed=1 -max_total_time="$seconds" -max_len=65536 -timeout=10 -rss_limit_mb=2048 \
  -print_final_stats=1 -artifact_prefix="$build/artifacts/" "$build/corpus" "$here/corpus/fatfs"
echo "run_fatfs_fuzz: no findings"
