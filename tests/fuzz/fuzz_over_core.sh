#!/usr/bin/env bash
# Builds a fuzz target whose code under test comes from py/ and runs it: the core and the host
# implementation of its interface are built as usual (GCC, as the board's toolchain) in a build folder the
# targets share; the listed py/ sources and the target are built with 32-bit clang-14 with libFuzzer
# coverage and AddressSanitizer, and linked over that core alone (no board, USB or RTOS). The corpus is replayed, then fuzzed for a while with a fixed seed. Any crash, hang (timeout) or
# sanitizer report fails it. New inputs go to the build folder, not to the checked-in corpus.
# Usage: fuzz_over_core.sh NAME "PY_SOURCES" MAX_LEN [seconds]
#   NAME: the target is tests/fuzz/NAME_fuzz.cpp and its corpus tests/fuzz/corpus/NAME
#   PY_SOURCES: names of py/ sources, or paths from the top of the tree (extmod/modjson) for code above it
#   FUZZ_SANITIZERS (environment): the sanitizers beside libFuzzer, default "address"
#   FUZZ_LIBS (environment): more libraries to link (system libraries the sources call)
#   FUZZ_BOARD_SOURCES (environment): paths of sources built with the board's compiler, uninstrumented like
#     the core (type records, whose slot arrays clang does not initialise)
#   FUZZ_CORE_LIBS (environment): more libraries of that build, by their paths in its folder
#     (sim/libondrel_rtos.a), built with the core and linked after it
#   FUZZ_INCLUDES (environment): more include folders, by their paths from the top of the tree
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
name=$1
sources=$2
max_len=$3
seconds=${4:-60}
sanitizers=${FUZZ_SANITIZERS:-address}
build=${FUZZ_BUILD_DIR:-$root/build-fuzz}
cxx=$(command -v clang++-14 || true)
if [ -z "$cxx" ]; then
  echo "fuzz $name: SKIPPED: clang++-14 is not installed (tools/setup.sh installs clang-14)"
  exit 0
fi

# The core, with the board's compiler, shared by the targets.
core="$build/core"
cmake -S "$root" -B "$core" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DONDREL_TESTS=OFF >/dev/null
core_libs=()
core_targets=(ondrel_core ondrel_host_hal)
for lib in ${FUZZ_CORE_LIBS:-}; do
  core_libs+=("$core/$lib")
  base=$(basename "$lib" .a)
  core_targets+=("${base#lib}")
done
cmake --build "$core" --target "${core_targets[@]}" >/dev/null

# The code under test and the target, instrumented.
out="$build/$name"
flags=(-m32 -msse2 -mfpmath=sse -std=gnu++20 -g -O1 -fno-omit-frame-pointer -fno-exceptions -fno-rtti -fno-strict-aliasing
  -I"$core/include/core" -I"$root")
for dir in ${FUZZ_INCLUDES:-}; do flags+=(-I"$root/$dir"); done
mkdir -p "$out/obj" "$out/corpus" "$out/artifacts"
objs=()
flags+=(-fsanitize="$sanitizers" -fno-sanitize-recover=all)
for s in $sources; do
  case $s in */*) src="$root/$s.cpp" ;; *) src="$root/py/$s.cpp" ;; esac
  obj="$out/obj/${s//\//_}.o"
  "$cxx" "${flags[@]}" -fsanitize=fuzzer-no-link -c "$src" -o "$obj"
  objs+=("$obj")
done
for s in ${FUZZ_BOARD_SOURCES:-}; do
  obj="$out/obj/${s//\//_}.o"
  g++ -m32 -msse2 -mfpmath=sse -std=gnu++20 -g -O1 -fno-exceptions -fno-rtti -fno-strict-aliasing \
    -I"$core/include/core" -I"$root" -c "$root/$s.cpp" -o "$obj"
  objs+=("$obj")
done
"$cxx" "${flags[@]}" -fsanitize=fuzzer -c "$here/${name}_fuzz.cpp" -o "$out/obj/${name}_fuzz.o"
"$cxx" -m32 -fsanitize=fuzzer,"$sanitizers" "$out/obj/${name}_fuzz.o" "${objs[@]}" \
  "$core"/tools/host_hal/CMakeFiles/ondrel_host_hal.dir/*.o "$core/libondrel_core.a" "${core_libs[@]}" ${FUZZ_LIBS:-} -lpthread \
  -o "$out/${name}_fuzz"

export ASAN_OPTIONS=detect_leaks=0:detect_stack_use_after_return=0:allocator_may_return_null=1
echo "fuzz $name: replaying $(ls "$here/corpus/$name" | wc -l) corpus inputs"
"$out/${name}_fuzz" -runs=0 -timeout=10 -artifact_prefix="$out/artifacts/" "$here/corpus/$name"
echo "fuzz $name: fuzzing for ${seconds}s"
"$out/${name}_fuzz" -seed=1 -max_total_time="$seconds" -max_len="$max_len" -timeout=10 -rss_limit_mb=2048 \
  -print_final_stats=1 -artifact_prefix="$out/artifacts/" "$out/corpus" "$here/corpus/$name"
echo "fuzz $name: no findings"
