#!/usr/bin/env bash
# A long fuzzing run by hand: scripts/fuzz.sh <target> [seconds] [jobs]
# Targets: beatgrid midi remotestate statefile statevalue listpath. New inputs gather in
# build/fuzz/corpus/<target>; findings land in build/fuzz/artifacts and, once mended, become
# regression inputs beside the target's tests (<area>/tests/data/fuzz/<target>/).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"
target="${1:?target name}"
seconds="${2:-600}"
jobs="${3:-1}"
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz
program="$(find build/fuzz -name "fuzz_$target" -type f -executable | head -n 1)"
[ -n "$program" ] || { echo "No fuzz target $target" >&2; exit 1; }
seeds="build/fuzz/seeds/$target"
QM25_FUZZ_WRITE_SEEDS="$seeds" "$program" >/dev/null
regressions="$(find . -path ./build -prune -o -type d -path "*/tests/data/fuzz/$target" -print | head -n 1)"
corpus="build/fuzz/corpus/$target"
mkdir -p "$corpus" build/fuzz/artifacts
export QT_QPA_PLATFORM=offscreen QM25_REALTIME=0
exec "$program" -max_total_time="$seconds" -jobs="$jobs" -workers="$jobs" \
    -artifact_prefix="build/fuzz/artifacts/$target-" "$corpus" "$seeds" $regressions
