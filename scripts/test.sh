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
XDG_CACHE_HOME="$tests_cache" ctest --preset dev -j "$(nproc)" --timeout 300
# The fuzz targets, built with clang, run once over their seeds and regression inputs.
cmake --preset fuzz >/dev/null
[ -d build/fuzz ] && find build/fuzz -path '*_autogen/timestamp' -delete
cmake --build --preset fuzz
XDG_CACHE_HOME="$tests_cache" ctest --preset fuzz -j "$(nproc)" --timeout 300
# The whole suite again under AddressSanitizer and UndefinedBehaviorSanitizer: a memory error,
# a leak or undefined behaviour fails the run.
cmake --preset asan >/dev/null
[ -d build/asan ] && find build/asan -path '*_autogen/timestamp' -delete
cmake --build --preset asan
XDG_CACHE_HOME="$tests_cache" ctest --preset asan -j "$(nproc)" --timeout 300
