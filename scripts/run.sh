#!/usr/bin/env bash
# Sets up, builds and starts QM25. Ctrl+C (or SIGTERM) quits it in order.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"
scripts/install-deps.sh
cmake --preset dev >/dev/null
cmake --build --preset dev --target QM25
# A desktop run keeps the player's device tree in a folder of its own.
export QM25_SYSROOT="${QM25_SYSROOT:-$root/build/run-root}"
mkdir -p "$QM25_SYSROOT/media/kb90-internal"
export QM25_REALTIME="${QM25_REALTIME:-0}"
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
    export QT_QPA_PLATFORM="${QT_QPA_PLATFORM:-offscreen}"
fi
exec build/dev/app/QM25 "$@"
