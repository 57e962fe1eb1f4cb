#!/usr/bin/env bash
# CPU use of an idle booted board over 10 seconds (goal: under 2% of one CPU).
# Usage: bench/idle_cpu.sh [path/to/ondrel]
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
ondrel=${1:-$here/build/sim/host/ondrel}
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
fifo=$home/console-in
mkfifo "$fifo"
exec 3<>"$fifo"   # keep the console's input open so the board stays up
ONDREL_HOME=$home "$ondrel" boot <"$fifo" >/dev/null 2>&1 &
pid=$!
sleep 3           # power-up, start-up work and the first second of ticks
hz=$(getconf CLK_TCK)
ticks() { awk '{print $14 + $15}' "/proc/$pid/stat"; }
t0=$(ticks)
sleep 10
t1=$(ticks)
kill "$pid" 2>/dev/null || true
wait "$pid" 2>/dev/null || true
awk -v a="$t0" -v b="$t1" -v hz="$hz" 'BEGIN { printf "idle ondrel boot: %.2f%% of one CPU over 10 s (goal: below 2%%)\n", (b - a) / hz / 10 * 100 }'
