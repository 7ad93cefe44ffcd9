#!/usr/bin/env bash
# Sets up, builds and runs every test.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"
scripts/install-deps.sh
cmake --preset dev >/dev/null
# Automoc misses files newly picked up by a source glob in an existing tree;
# dropping its stamps makes it rescan (unchanged files are not re-mocced).
[ -d build/dev ] && find build/dev -path '*_autogen/timestamp' -delete
cmake --build --preset dev
export QT_QPA_PLATFORM=offscreen
export QM25_REALTIME=0
# Caches that Qt and Mesa write for the tests (compiled QML, shaders) stay in the build tree;
# only the test runs get the folder, as the compiler cache lives under the same variable.
tests_cache="$root/build/test-cache"

# Every test runs in folders of its own (scripts/run-test-in-own-folders.sh): a stage fails
# when the machine's root, the caller's home or the checkout gained an entry while its tests
# ran. The builds run between the stages, so what they and the compiler cache own is never
# counted; the folders the system keeps for running programs and temporary files are no
# test's to keep clean.
ccache_dir="$(ccache -k cache_dir 2>/dev/null || true)"
listing() {
    local home="${HOME:-}"
    [ "$home" != / ] || home=""
    {
        find / -xdev -mindepth 1 -maxdepth 3 \( -path /proc -o -path /sys -o -path /dev -o -path /run \
            -o -path /tmp -o -path /var/tmp -o -path "$root" ${home:+-o -path "$home"} \) -prune -o -print || true
        [ -z "$home" ] || find "$home" -xdev -mindepth 1 -maxdepth 4 \( -path "$root" \
            ${ccache_dir:+-o -path "$ccache_dir"} \) -prune -o -print || true
        find "$root" -mindepth 1 \( -path "$root/build" -o -path "$root/.git" \) -prune -o -print || true
    } 2>/dev/null | LC_ALL=C sort -u
}
# Runs one preset's tests, all at once as the machine's cores allow; a failure, or an entry
# left outside the temporary folders, ends the command.
run_tests() {
    local preset="$1" before after gained status=0
    before="$(listing)"
    XDG_CACHE_HOME="$tests_cache" ctest --preset "$preset" -j "$(nproc)" --timeout 300 || status=$?
    after="$(listing)"
    gained="$(LC_ALL=C comm -13 <(printf '%s\n' "$before") <(printf '%s\n' "$after"))"
    if [ -n "$gained" ]; then
        echo "The $preset tests wrote outside their temporary folders; new entries:" >&2
        printf '%s\n' "$gained" | sed 's/^/  /' >&2
        [ "$status" -ne 0 ] || status=1
    fi
    return "$status"
}

run_tests dev
# The fuzz targets, built with clang, run once over their seeds and regression inputs.
cmake --preset fuzz >/dev/null
[ -d build/fuzz ] && find build/fuzz -path '*_autogen/timestamp' -delete
cmake --build --preset fuzz
run_tests fuzz
# The whole suite again under AddressSanitizer and UndefinedBehaviorSanitizer: a memory error,
# a leak or undefined behaviour fails the run.
cmake --preset asan >/dev/null
[ -d build/asan ] && find build/asan -path '*_autogen/timestamp' -delete
cmake --build --preset asan
run_tests asan
