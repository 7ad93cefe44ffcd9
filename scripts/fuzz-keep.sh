#!/usr/bin/env bash
# Keeps a fuzz finding as a regression input, once the fault is mended:
#   scripts/fuzz-keep.sh <target> <artifact> [name]
# Minimises the input while it still fails (against the build from before the fix, or as it
# is when it no longer fails) and copies it into the target's regression folder,
# <area>/tests/data/fuzz/<target>/ beside the target's source, which the test run replays.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
target="${1:?target name}"
artifact="$(cd "$(dirname "${2:?artifact}")" && pwd)/$(basename "$2")"
name="${3:-$(basename "$artifact")}"
program="$(find "$root/build/fuzz" -name "fuzz_$target" -type f -executable | head -n 1)"
[ -n "$program" ] || { echo "No fuzz target $target (build the fuzz preset)" >&2; exit 1; }
regressions="$(find "$root" -path "$root/build" -prune -o -type d -path "*/tests/data/fuzz/$target" -print | head -n 1)"
if [ -z "$regressions" ]; then
    source="$(find "$root" -path "$root/build" -prune -o -type f -name "${target}_fuzz.cpp" -print | head -n 1)"
    [ -n "$source" ] || { echo "No source for fuzz target $target" >&2; exit 1; }
    regressions="$(dirname "$(dirname "$source")")/data/fuzz/$target"
fi
mkdir -p "$regressions"
export QT_QPA_PLATFORM=offscreen QM25_REALTIME=0
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
if "$program" -runs=1 "$artifact" >/dev/null 2>&1; then
    # Mended already: kept as it is.
    cp "$artifact" "$regressions/$name"
else
    (cd "$work" && "$program" -minimize_crash=1 -max_total_time=60 -exact_artifact_path="$work/min" \
        "$artifact" >/dev/null 2>&1) || true
    cp "$([ -s "$work/min" ] && echo "$work/min" || echo "$artifact")" "$regressions/$name"
fi
echo "Kept as $regressions/$name"
