#!/usr/bin/env bash
# A long fuzzing run by hand: scripts/fuzz.sh <target> [seconds] [jobs]
# Targets: every fuzz_<target> of the fuzz preset (ls build/fuzz/*/fuzz_*). New inputs gather in
# build/fuzz/corpus/<target>; findings land in build/fuzz/artifacts and, once mended, become
# regression inputs beside the target's tests (<area>/tests/data/fuzz/<target>/, see
# scripts/fuzz-keep.sh).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"
target="${1:?target name}"
seconds="${2:-600}"
jobs="${3:-1}"
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz
program="$(find "$root/build/fuzz" -name "fuzz_$target" -type f -executable | head -n 1)"
[ -n "$program" ] || { echo "No fuzz target $target" >&2; exit 1; }
regressions=("$(find "$root" -path "$root/build" -prune -o -type d -path "*/tests/data/fuzz/$target" -print | head -n 1)")
[ -n "${regressions[0]}" ] || regressions=()
seeds="$root/build/fuzz/seeds/$target"
corpus="$root/build/fuzz/corpus/$target"
QM25_FUZZ_WRITE_SEEDS="$seeds" "$program" >/dev/null
mkdir -p "$corpus" "$root/build/fuzz/artifacts" "$root/build/fuzz/logs/$target"
export QT_QPA_PLATFORM=offscreen QM25_REALTIME=0
# With several jobs libFuzzer logs each to fuzz-<n>.log in the working folder.
cd "$root/build/fuzz/logs/$target"
parallel=()
[ "$jobs" -gt 1 ] && parallel=(-jobs="$jobs" -workers="$jobs")
exec "$program" -max_total_time="$seconds" "${parallel[@]}" -print_final_stats=1 \
    -artifact_prefix="$root/build/fuzz/artifacts/$target-" "$corpus" "$seeds" "${regressions[@]}"
