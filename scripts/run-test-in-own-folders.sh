#!/usr/bin/env bash
# Runs one test command in folders of its own, made afresh under one temporary folder and
# removed with it when the command ends: a device tree (QM25_SYSROOT, unless the test sets
# one itself), a home with its configuration, data, state and runtime folders, a temporary
# folder and the working folder. ctest starts every test of the suite through this (and the
# session programs, with the player they start), so that nothing a test writes, nor a
# relative path of a player, lands in the machine's root, the caller's home or the folder
# the suite was started from.
#   scripts/run-test-in-own-folders.sh COMMAND [ARGUMENT]...
# The caches Qt and Mesa keep (XDG_CACHE_HOME) stay where the caller names them: the test
# command points them into the build tree, so that compiled QML and shaders are shared.
set -uo pipefail
[ $# -gt 0 ] || { echo "usage: ${0##*/} COMMAND [ARGUMENT]..." >&2; exit 2; }
base="${TMPDIR:-/tmp}"
[ -d "$base" ] && [ -w "$base" ] || base=/tmp
folder="$(mktemp -d "$base/qm25-test-XXXXXX")" || exit 2
cleanup() { rm -rf -- "$folder"; }
trap cleanup EXIT
mkdir -p "$folder/root" "$folder/home/.config" "$folder/home/.local/share" "$folder/home/.local/state" \
    "$folder/tmp" "$folder/work" || exit 2
mkdir -m 0700 "$folder/run" || exit 2

export QM25_SYSROOT="${QM25_SYSROOT:-$folder/root}"
export HOME="$folder/home"
export XDG_CONFIG_HOME="$HOME/.config"
export XDG_DATA_HOME="$HOME/.local/share"
export XDG_STATE_HOME="$HOME/.local/state"
export XDG_CACHE_HOME="${XDG_CACHE_HOME:-$HOME/.cache}"
export XDG_RUNTIME_DIR="$folder/run"
export TMPDIR="$folder/tmp"
cd "$folder/work" || exit 2

# In the foreground, so that the command keeps the caller's standard input and signal
# dispositions; the folder goes once it has ended.
"$@"
