#!/usr/bin/env bash
# Sets up, builds and starts QM25. Ctrl+C, SIGTERM or a closed terminal quits it in order;
# the script ends with the player's status.
set -euo pipefail
# A relative device folder is the caller's: resolve it before changing folder.
if [ -n "${QM25_SYSROOT:-}" ]; then
    QM25_SYSROOT="$(realpath -m -- "$QM25_SYSROOT")"
    export QM25_SYSROOT
fi
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"
scripts/install-deps.sh
cmake --preset dev >/dev/null
# Every program the player starts comes with it: without the analyser beside it a deck would
# play its tracks unanalysed.
cmake --build --preset dev --target QM25 OfflineAnalyzer
# A desktop run keeps the player's device tree in a folder of its own.
export QM25_SYSROOT="${QM25_SYSROOT:-$root/build/run-root}"
exec scripts/run-player.sh build/dev/app/QM25 "$@"
