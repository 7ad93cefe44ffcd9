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
# Without a sound card the player plays through a PulseAudio null sink behind ALSA's pulse
# plugin, which paces the audio like a card; `parec -d qm25.monitor --file-format=wav out.wav`
# records what it plays.
if ! ls /dev/snd/pcmC* >/dev/null 2>&1 && command -v pulseaudio >/dev/null; then
    audio="$root/build/run-audio"
    mkdir -p "$audio/xdg"
    chmod 700 "$audio/xdg"
    export XDG_RUNTIME_DIR="$audio/xdg"
    printf 'pcm.!default { type pulse }\nctl.!default { type pulse }\n' >"$audio/asound.conf"
    export ALSA_CONFIG_PATH="/usr/share/alsa/alsa.conf:$audio/asound.conf"
    pulseaudio --daemonize=yes --exit-idle-time=-1 -n --load="module-null-sink sink_name=qm25" \
        --load=module-native-protocol-unix
    trap 'pulseaudio --kill 2>/dev/null || true' EXIT
    export QM25_EXTRA_PCM="${QM25_EXTRA_PCM:-default}"
    build/dev/app/QM25 "$@" &
    player=$!
    trap 'kill -TERM "$player" 2>/dev/null || true' INT TERM
    status=0
    wait "$player" || status=$?
    # A signal ends the first wait early; the player is still quitting in order.
    if kill -0 "$player" 2>/dev/null; then wait "$player" || status=$?; fi
    exit "$status"
fi
exec build/dev/app/QM25 "$@"
