#!/usr/bin/env bash
# Starts a built player for a desktop run: scripts/run-player.sh <QM25 binary> [options].
# scripts/run.sh builds it and calls this. The device tree is QM25_SYSROOT (required).
# Ctrl+C, SIGTERM or SIGHUP (a closed terminal) quits the player in order; the script ends
# with the player's status, and the player never outlives the script.
set -euo pipefail
player_binary="$(realpath -- "$1")"
shift
: "${QM25_SYSROOT:?QM25_SYSROOT names the folder of the run}"
mkdir -p "$QM25_SYSROOT/media/kb90-internal"
# One spelling of the folder: the player's single-instance key is made from it.
QM25_SYSROOT="$(realpath -- "$QM25_SYSROOT")"
export QM25_SYSROOT
# The audio threads run at real-time priority (up to 49) on CPUs 0 to 3, as on the player,
# wherever this user may have them (RLIMIT_RTPRIO, or the right to raise threads); otherwise
# the run says once why not and plays without them. QM25_REALTIME set by the caller wins.
if [ -z "${QM25_REALTIME+set}" ]; then
    realtime_refused=
    if ! chrt -f 49 true 2>/dev/null; then
        realtime_refused="this user may not run threads at real-time priority 49 (ulimit -r is $(ulimit -r); raise RLIMIT_RTPRIO to 49, e.g. with an rtprio line in /etc/security/limits.conf)"
    else
        for cpu in 0 1 2 3; do
            if ! taskset -c "$cpu" true 2>/dev/null; then
                realtime_refused="the audio threads are bound to CPUs 0 to 3 and this run may not use CPU $cpu"
                break
            fi
        done
    fi
    if [ -n "$realtime_refused" ]; then
        echo "Real-time audio threads are off: $realtime_refused" >&2
        QM25_REALTIME=0
    else
        QM25_REALTIME=1
    fi
fi
export QM25_REALTIME
# On a desktop the mouse acts as a finger on the touch screen.
export QM25_MOUSE="${QM25_MOUSE:-1}"

# Player discovery stays on this machine: the run's own settings name loopback targets, so no
# greeting goes to the machine's networks. "--network" joins the real network of players.
network=0
arguments=()
for argument in "$@"; do
    if [ "$argument" = --network ]; then
        network=1
    else
        arguments+=("$argument")
    fi
done
set -- ${arguments[@]+"${arguments[@]}"}
settings="$QM25_SYSROOT/media/kb90-internal/.config/qm25.user.settings/Halcyon/QM25.conf"
mkdir -p "$(dirname "$settings")"
touch "$settings"
# Loopback targets of the run's own (several players on one machine) are kept; anything else
# becomes the discard port, where greetings stay on this machine and reach no player.
targets="$(sed -n 's/^DiscoveryLoopbackTargets=//p' "$settings" | head -n 1 | tr -d '"')"
if [ "$network" = 1 ]; then
    targets=
elif ! printf '%s' "$targets" | grep -Eq '^[[:space:]]*((127\.[0-9.]+|::1):[0-9]+[[:space:]]*)+$'; then
    targets=127.0.0.1:9
fi
awk -v targets="$targets" '
    /^\[/ { general = ($0 == "[General]") }
    general && /^DiscoveryLoopbackTargets=/ { next }
    { print }
    $0 == "[General]" && targets != "" { print "DiscoveryLoopbackTargets=" targets; written = 1 }
    END { if (!written && targets != "") { print "[General]"; print "DiscoveryLoopbackTargets=" targets } }
' "$settings" >"$settings.new"
mv "$settings.new" "$settings"
if [ "$network" = 1 ]; then
    echo "Discovery joins the networks of this machine" >&2
else
    echo "Discovery stays on this machine ($targets); --network joins the real network" >&2
fi
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
    export QT_QPA_PLATFORM="${QT_QPA_PLATFORM:-offscreen}"
fi

# --- Folders presented as USB drives (--drive <folder>, repeatable) ----------------------------
# A private system bus in the run's folder carries the stand-in UDisks of the tests; it mounts
# each folder as <QM25_SYSROOT>/media/sdxN (a link to the folder), and the player finds it as
# it finds a plugged stick: it lists it as a source and keeps its library in the folder's
# "Halcyon Library". Both helpers end with the player.
# --- Wi-Fi networks (--wifi "<name>:<psk|none>[:<passphrase>]", repeatable) ---------------------
# The stand-in connection manager offers them on the same private bus: the Wi-Fi view lists
# them and joins them; nothing reaches a real network.
drives=()
wifi_networks=()
player_arguments=()
while [ $# -gt 0 ]; do
    case "$1" in
    --drive | --drive=*)
        if [ "$1" = --drive ]; then
            [ $# -ge 2 ] || { echo "--drive needs a folder" >&2; exit 2; }
            folder="$2"
            shift 2
        else
            folder="${1#--drive=}"
            shift
        fi
        [ -d "$folder" ] || { echo "--drive: no folder \"$folder\"" >&2; exit 2; }
        drives+=("$(realpath -- "$folder")")
        ;;
    --wifi | --wifi=*)
        if [ "$1" = --wifi ]; then
            [ $# -ge 2 ] || { echo "--wifi needs a network" >&2; exit 2; }
            wifi_networks+=(--network "$2")
            shift 2
        else
            wifi_networks+=(--network "${1#--wifi=}")
            shift
        fi
        ;;
    *)
        player_arguments+=("$1")
        shift
        ;;
    esac
done
set -- "${player_arguments[@]+"${player_arguments[@]}"}"
if [ ${#drives[@]} -gt 0 ] || [ ${#wifi_networks[@]} -gt 0 ]; then
    fake_udisks="$(dirname -- "$player_binary")/../devices/fake_udisks"
    fake_connman="$(dirname -- "$player_binary")/../platform/connectionmanager/fake_connman"
    command -v dbus-daemon >/dev/null || { echo "--drive and --wifi need dbus-daemon (scripts/install-deps.sh)" >&2; exit 2; }
    [ ${#drives[@]} -eq 0 ] || [ -x "$fake_udisks" ] || { echo "--drive needs $fake_udisks (build the target fake_udisks)" >&2; exit 2; }
    [ ${#wifi_networks[@]} -eq 0 ] || [ -x "$fake_connman" ] || { echo "--wifi needs $fake_connman (build the target fake_connman)" >&2; exit 2; }
    bus="$QM25_SYSROOT/var/run/dbus"
    socket="$bus/system_bus_socket"
    [ ${#socket} -lt 100 ] || { echo "--drive: the folder $QM25_SYSROOT is too deep for a bus socket" >&2; exit 2; }
    mkdir -p "$bus" "$QM25_SYSROOT/media"
    rm -f "$socket" "$bus/address" "$bus/fake_udisks.out"
    # UDisks is started by name: the bus needs a service file for it, the fake owns the name.
    printf '[D-BUS Service]\nName=org.freedesktop.UDisks\nExec=/bin/false\n' >"$bus/org.freedesktop.UDisks.service"
    cat >"$bus/bus.conf" <<EOF_BUS
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>custom</type>
  <listen>unix:path=$socket</listen>
  <auth>EXTERNAL</auth>
  <servicedir>$bus</servicedir>
  <policy context="default">
    <allow user="*"/><allow own="*"/><allow send_destination="*"/><allow receive_sender="*"/>
  </policy>
</busconfig>
EOF_BUS
    setpriv --pdeathsig TERM -- dbus-daemon --config-file="$bus/bus.conf" --nofork --nopidfile \
        --print-address=1 >"$bus/address" 2>"$bus/dbus-daemon.log" &
    for _ in $(seq 100); do [ -s "$bus/address" ] && break; sleep 0.1; done
    [ -s "$bus/address" ] || { echo "--drive: the private system bus did not start" >&2; exit 1; }
    export DBUS_SYSTEM_BUS_ADDRESS="unix:path=$socket"
    partitions=()
    n=0
    for folder in "${drives[@]}"; do
        n=$((n + 1))
        ln -sfn -- "$folder" "$QM25_SYSROOT/media/sdx$n"
        partitions+=(--partition "sdx$n:$(basename -- "$folder")")
    done
    if [ ${#drives[@]} -gt 0 ]; then
        setpriv --pdeathsig TERM -- "$fake_udisks" --root "$QM25_SYSROOT" "${partitions[@]}" >"$bus/fake_udisks.out" &
        for _ in $(seq 100); do grep -q ready "$bus/fake_udisks.out" 2>/dev/null && break; sleep 0.1; done
        grep -q ready "$bus/fake_udisks.out" || { echo "--drive: the stand-in UDisks did not start" >&2; exit 1; }
    fi
    if [ ${#wifi_networks[@]} -gt 0 ]; then
        rm -f "$bus/fake_connman.out"
        setpriv --pdeathsig TERM -- "$fake_connman" "${wifi_networks[@]}" >"$bus/fake_connman.out" &
        for _ in $(seq 100); do grep -q ready "$bus/fake_connman.out" 2>/dev/null && break; sleep 0.1; done
        grep -q ready "$bus/fake_connman.out" || { echo "--wifi: the stand-in connection manager did not start" >&2; exit 1; }
    fi
fi
# --- end of the drives -----------------------------------------------------------------------

if ls /dev/snd/pcmC* >/dev/null 2>&1 || ! command -v pulseaudio >/dev/null; then
    exec "$player_binary" "$@"
fi

# Without a sound card the player plays through PulseAudio behind ALSA's pulse plugin, which
# paces the audio like a card. The player writes eight channels (main, headphone cue, and the
# per-deck pairs); a two-channel sink would fold the cue into the main mix. So its stream goes
# into an eight-channel null sink, "qm25-out", whose pairs are handed on to two sinks of their
# own: "qm25" hears the main output (channels 1-2), "qm25-cue" the headphone cue (3-4). Record
# or listen to either with
#   XDG_RUNTIME_DIR="$QM25_SYSROOT/run-audio/xdg" parec -d qm25.monitor --file-format=wav main.wav
#   XDG_RUNTIME_DIR="$QM25_SYSROOT/run-audio/xdg" parec -d qm25-cue.monitor --file-format=wav cue.wav
audio="$QM25_SYSROOT/run-audio"
mkdir -p "$audio/xdg"
chmod 700 "$audio/xdg"
export XDG_RUNTIME_DIR="$audio/xdg"
# The player plays through a PCM of its own: on the pulse plugin's default an underrun
# reconnects the stream, and the null sink then renders two seconds of silence before it
# hears it again. The option has to sit on a named PCM, as the plugin's hook redefines
# "default".
printf '%s\n' 'pcm.!default { type pulse }' 'ctl.!default { type pulse }' \
    'pcm.qm25 { type pulse handle_underrun false }' >"$audio/asound.conf"
export ALSA_CONFIG_PATH="/usr/share/alsa/alsa.conf:$audio/asound.conf"
export QM25_EXTRA_PCM="${QM25_EXTRA_PCM:-qm25}"

# A daemon left by an unclean end of an earlier run of this folder (its pid file is in this
# runtime folder) would make the new one fail to start: stop it first.
if pulseaudio --check 2>/dev/null; then
    echo "Stopping the PulseAudio left by an earlier run of $QM25_SYSROOT" >&2
    pulseaudio --kill 2>/dev/null || true
    for _ in $(seq 100); do
        pulseaudio --check 2>/dev/null || break
        sleep 0.1
    done
fi
trap 'pulseaudio --kill 2>/dev/null || true' EXIT
# The eight channels carry the names ALSA gives them, so the stream reaches the sink unmixed;
# each pair is taken out by a remapping source and played on into its own sink.
out_map=front-left,front-right,rear-left,rear-right,front-center,lfe,side-left,side-right
stereo=front-left,front-right
pulseaudio --daemonize=yes --exit-idle-time=-1 -n \
    --load="module-null-sink sink_name=qm25-out channels=8 channel_map=$out_map" \
    --load="module-null-sink sink_name=qm25" \
    --load="module-null-sink sink_name=qm25-cue" \
    --load="module-remap-source source_name=qm25-out-main master=qm25-out.monitor master_channel_map=$stereo channel_map=$stereo remix=no" \
    --load="module-remap-source source_name=qm25-out-cue master=qm25-out.monitor master_channel_map=rear-left,rear-right channel_map=$stereo remix=no" \
    --load="module-loopback source=qm25-out-main sink=qm25 latency_msec=20 remix=no" \
    --load="module-loopback source=qm25-out-cue sink=qm25-cue latency_msec=20 remix=no" \
    --load=module-native-protocol-unix
# The player's PCM plays to the default sink and captures from the default source (a PCM
# naming the sink would look for a capture source of that name too, which does not exist, and
# the player's input would fail again and again).
pactl set-default-sink qm25-out
pactl set-default-source qm25-out.monitor

# The player gets SIGTERM when this script ends in any way, even killed outright.
setpriv --pdeathsig TERM -- "$player_binary" "$@" &
player=$!
signalled=0
trap 'signalled=1; kill -TERM "$player" 2>/dev/null || true' INT TERM HUP
# A trapped signal ends a wait early while the player is still quitting: wait again then. A
# wait on a player already waited for answers 127 and keeps the status already taken.
status=
while :; do
    signalled=0
    code=0
    wait "$player" || code=$?
    if [ "$code" != 127 ] || [ -z "$status" ]; then
        status=$code
    fi
    [ "$signalled" = 1 ] || break
done
exit "$status"
