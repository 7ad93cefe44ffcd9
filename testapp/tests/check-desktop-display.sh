#!/usr/bin/env bash
# A desktop run's display (scripts/testapp-sandbox.sh --display) reaches none
# of the caller's X session nor the machine's shared memory. A session of its
# own stands for the caller's (a virtual X server in a private /tmp and IPC
# namespace), with a decoy window that has the focus and a segment open to
# all; the probe runs in the sandbox as the program would and tries to find,
# read and type into the window and to attach the segment.
# Usage: check-desktop-display.sh SOURCE_DIR BUILD_DIR PROBE [SANDBOX_OPTION]...
set -euo pipefail
if [ "${1:-}" != --inside ]; then
    source_dir="$(realpath -e -- "$1")"
    build_dir="$(realpath -e -- "$2")"
    probe="$(realpath -e -- "$3")"
    shift 3
    outer=(--dev-bind / / --tmpfs /tmp --bind "$source_dir" "$source_dir" --bind "$build_dir" "$build_dir"
        --unshare-ipc --unshare-net --die-with-parent)
    # As root the inner sandbox is made by root, so the outer one keeps root's
    # capabilities; otherwise both are user namespaces of the caller.
    if [ "$EUID" -eq 0 ]; then outer+=(--cap-add ALL); else outer+=(--unshare-user); fi
    exec bwrap "${outer[@]}" -- "$(realpath -e -- "${BASH_SOURCE[0]}")" --inside "$source_dir" "$build_dir" "$probe" "$@"
fi
source_dir="$2"
build_dir="$3"
probe="$4"
shift 4
options=("$@")
work="$(mktemp -d)"
pids=()
cleanup() {
    local pid
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
    rm -rf -- "$work"
}
trap cleanup EXIT
mkfifo "$work/number" "$work/decoy"
Xvfb -displayfd 3 -nolisten tcp -screen 0 1280x1024x24 3>"$work/number" 2>"$work/xvfb.log" &
pids+=($!)
number=""
read -r number <"$work/number" || true
[ -n "$number" ] || { echo "the caller's stand-in X server did not start:" >&2; cat "$work/xvfb.log" >&2; exit 1; }
export DISPLAY=":$number"
"$probe" decoy >"$work/decoy" &
decoy=$!
pids+=($decoy)
exec 4<"$work/decoy"
read -r ready segment <&4 || true
[ "$ready" = ready ] || { echo "the decoy did not start" >&2; exit 1; }

# The probe's run waits at a gate once it is done, so that the nested X
# server can be looked at while it serves the program.
chmod 0755 "$work"
mkdir -m 0755 "$work/gate"
mkfifo -m 0644 "$work/gate/open"
status=0
"$source_dir/scripts/testapp-sandbox.sh" --ro "$build_dir" --ro "$work/gate" --display "${options[@]}" \
    --setenv QM25TA_DECOY_SEGMENT "$segment" --setenv QM25TA_CALLER_DISPLAY "$DISPLAY" -- \
    /bin/sh -c '"$1" probe; status=$?; cat "$2" >/dev/null; exit "$status"' probe "$probe" "$work/gate/open" &
sandbox=$!
pids+=($sandbox)

# The nested X server parses every request of the program: it runs in a
# sandbox of its own, as the program's user, without privileges.
descends() { # descends PID ANCESTOR
    local pid="$1" stat
    while [ "$pid" -gt 1 ]; do
        [ "$pid" = "$2" ] && return 0
        stat="$(cat "/proc/$pid/stat" 2>/dev/null)" || return 1
        stat="${stat##*) }"
        read -r _ pid _ <<<"$stat"
    done
    return 1
}
server=""
for _ in $(seq 1200); do
    for entry in /proc/[0-9]*; do
        [ "$(cat "$entry/comm" 2>/dev/null)" = Xephyr ] && descends "${entry#/proc/}" "$sandbox" && server="${entry#/proc/}"
    done
    [ -n "$server" ] || ! kill -0 "$sandbox" 2>/dev/null && break
    sleep 0.1
done
if [ "$EUID" -eq 0 ]; then user=65534; else user="$EUID"; fi
isolation="none"
if [ -n "$server" ]; then
    isolation="$(awk -v user="$user" '
        $1 == "Uid:" { ok = ok && $2 == user && $3 == user }
        $1 == "CapEff:" { ok = ok && $2 == "0000000000000000" }
        $1 == "NoNewPrivs:" { ok = ok && $2 == 1 }
        BEGIN { ok = 1 } END { print ok ? "sandboxed" : "privileged" }' "/proc/$server/status")"
    [ "$(readlink "/proc/$server/ns/mnt")" != "$(readlink /proc/self/ns/mnt)" ] || isolation="in the caller's file system"
fi
: >"$work/gate/open" &
pids+=($!)
wait "$sandbox" || status=$?
echo "nested X server: $isolation"
kill -TERM "$decoy"
read -r report <&4 || true
wait "$decoy" && decoy_status=0 || decoy_status=$?
pids=("${pids[@]:0:1}" "${pids[@]:3}")
echo "decoy: $report"
if [ "$status" -ne 0 ] || [ "$decoy_status" -ne 0 ]; then
    echo "the sandboxed program reached the caller's session (probe status $status, decoy status $decoy_status)" >&2
    exit 1
fi
if [ "$isolation" != sandboxed ]; then
    echo "the nested X server runs outside a sandbox of its own ($isolation)" >&2
    exit 1
fi
