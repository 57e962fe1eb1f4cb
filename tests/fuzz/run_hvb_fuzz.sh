#!/usr/bin/env bash
# Builds the .hvb loader fuzz target in its own build folder and runs it: the firmware core is built as usual
# (GCC, as the board's toolchain), the loader, the disassembler and the target are built with 32-bit clang-14
# with libFuzzer coverage and AddressSanitizer, and linked over that core. The script replays the
# checked-in corpus, then fuzzes for a while with a fixed seed. Any crash, hang (timeout) or sanitizer
# report fails it. New inputs go to the build folder, not to the checked-in corpus.
# Usage: tests/fuzz/run_hvb_fuzz.sh [seconds]   (default 60; FUZZ_BUILD_DIR overrides the build folder)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
build=${FUZZ_BUILD_DIR:-$root/build-fuzz-hvb}
seconds=${1:-60}
cxx=$(command -v clang++-14 || true)
if [ -z "$cxx" ]; then
  echo "run_hvb_fuzz: SKIPPED: clang++-14 is not installed (tools/setup.sh installs clang-14)"
  exit 0
fi

# The core, with the board's compiler.
cmake -S "$root" -B "$build/core" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DONDREL_TESTS=OFF >/dev/null
cmake --build "$build/core" --target ondrel_firmware ondrel_rtos ondrel_pending ondrel_fatfs ondrel_tlsf >/dev/null

# The loader, the disassembler and the target, instrumented.
loader_sources="reader persistentcode emitglue showbc bc"
flags=(-m32 -msse2 -mfpmath=sse -std=gnu++20 -g -O1 -fno-omit-frame-pointer -fno-exceptions -fno-rtti -fno-strict-aliasing
  -I"$root" -I"$root/sim/include" -I"$root/ports/zephyr-ondrel" -I"$build/core" -I"$build/core/genhdr")
mkdir -p "$build/obj" "$build/corpus" "$build/artifacts"
objs=()
for s in $loader_sources; do
  "$cxx" "${flags[@]}" -fsanitize=fuzzer-no-link,address -c "$root/py/$s.cpp" -o "$build/obj/$s.o"
  objs+=("$build/obj/$s.o")
done
"$cxx" "${flags[@]}" -fsanitize=fuzzer,address -c "$here/hvb_fuzz.cpp" -o "$build/obj/hvb_fuzz.o"
core="$build/core"
"$cxx" -m32 -fsanitize=fuzzer,address "$build/obj/hvb_fuzz.o" "${objs[@]}" \
  -Wl,--start-group "$core/libondrel_firmware.a" "$core/sim/libondrel_rtos.a" "$core/py/libondrel_pending.a" \
  "$core/lib/fatfs/libondrel_fatfs.a" "$core/lib/tlsf/libondrel_tlsf.a" -Wl,--end-group -lpthread \
  -o "$build/hvb_fuzz"

export ASAN_OPTIONS=detect_leaks=0:detect_stack_use_after_return=0:allocator_may_return_null=1
echo "run_hvb_fuzz: replaying $(ls "$here/corpus/hvb" | wc -l) corpus inputs"
"$build/hvb_fuzz" -runs=0 -timeout=10 -artifact_prefix="$build/artifacts/" "$here/corpus/hvb"
echo "run_hvb_fuzz: fuzzing for ${seconds}s"
"$build/hvb_fuzz" -seed=1 -max_total_time="$seconds" -max_len=8192 -timeout=10 -rss_limit_mb=2048 \
  -print_final_stats=1 -artifact_prefix="$build/artifacts/" "$build/corpus" "$here/corpus/hvb"
echo "run_hvb_fuzz: no findings"
