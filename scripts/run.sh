#!/usr/bin/env bash
# Sets up, builds and starts QM25.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"
scripts/install-deps.sh
cmake --preset dev >/dev/null
cmake --build --preset dev --target QM25
exec build/dev/app/QM25 "$@"
