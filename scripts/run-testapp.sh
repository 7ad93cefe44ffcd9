#!/usr/bin/env bash
# Sets up, builds and starts the factory test program QM25TestApp on a
# desktop. Its board lives in a folder of its own (QM25_SYSROOT, by default
# build/testapp-board; scripts/testapp-board.sh checks and prepares it: a
# new folder under build/ or an empty one of the caller's, nothing else):
# board files are read and written there, and the board tools it runs at
# start (umount, the USB multiplexer switch, hciconfig, systemctl,
# connmanctl, ...) are stand-ins that only log to <folder>/fake-tools.log, so
# nothing on this machine is unmounted, switched or restarted; other tools
# are not found. Its home,
# configuration and runtime folders are in the board folder too. It runs
# inside the test application's sandbox (scripts/testapp-sandbox.sh):
# read-only system, no network, no bus of the machine's (a private one in the
# board folder carries the stand-in Bluetooth daemon), no devices, no
# privileges; the board folder is its only writable place besides a private
# /tmp. It shows in an X
# server of its own nested in the caller's display (nothing else of the
# caller's session is in reach), or without one under a virtual X server.
# Without a "Resources" folder of the caller's own beside the executable, the
# desktop skin (testapp/DesktopResources) is put there: the device view with
# the system information page and the test groups, the status panel and the
# hidden shutdown panel, every control drawn and labelled. The control
# surface's MIDI ports are the board folder's stand-ins (fake/midi, see the
# README): no sequencer is reached.
set -euo pipefail
program_path="$PATH"
# Inside the sandbox the program's PATH finds only the board's stand-ins.
[ "${1:-}" != --board-services ] || export PATH=/usr/bin:/bin
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

# Inside the sandbox (the run's own second call): the board's services start
# first, then the program takes this process. A private system bus in the
# board folder carries the stand-in Bluetooth daemon with the board's
# adapter and devices (<board>/fake/bluez); both end with the sandbox.
if [ "${1:-}" = --board-services ]; then
    board="$2"
    shift 2
    [ "${1:-}" != -- ] || shift
    bus="$board/run/dbus"
    mkdir -p "$bus"
    rm -f "$bus/system_bus_socket" "$bus/address" "$bus/bluez.out"
    cat >"$bus/bus.conf" <<EOF_BUS
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>custom</type>
  <listen>unix:path=$bus/system_bus_socket</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow user="*"/><allow own="*"/><allow send_destination="*"/><allow receive_sender="*"/>
  </policy>
</busconfig>
EOF_BUS
    dbus-daemon --config-file="$bus/bus.conf" --nofork --nopidfile --print-address=1 \
        >"$bus/address" 2>"$bus/dbus-daemon.log" </dev/null &
    for _ in $(seq 100); do [ -s "$bus/address" ] && break; sleep 0.1; done
    [ -s "$bus/address" ] || { echo "run-testapp: the board's system bus did not start: $(cat "$bus/dbus-daemon.log")" >&2; exit 1; }
    "$root/build/dev/testapp/tests/qm25ta_desktop_bluez" "unix:path=$bus/system_bus_socket" "$board/fake/bluez" \
        >"$bus/bluez.out" 2>&1 </dev/null &
    for _ in $(seq 100); do grep -q ready "$bus/bluez.out" 2>/dev/null && break; sleep 0.1; done
    grep -q ready "$bus/bluez.out" || { echo "run-testapp: the stand-in Bluetooth did not start: $(cat "$bus/bluez.out")" >&2; exit 1; }
    PATH="$program_path" exec "$@"
fi

"$root/scripts/install-deps.sh"
# Checked and prepared before anything is built (a relative folder is the
# caller's; the default one is this script's own, from earlier runs too).
board="$("$root/scripts/testapp-board.sh" "${QM25_SYSROOT-$root/build/testapp-board}")"

cd "$root"
cmake --preset dev >/dev/null
cmake --build --preset dev --target QM25TestApp qm25ta_desktop_bluez

resources="$root/build/dev/testapp/Resources"
# The desktop skin (testapp/DesktopResources) is copied afresh unless the
# folder holds skins of the caller's own (an earlier run's, marked or of the
# earlier forms, is ours).
if [ ! -d "$resources" ] || grep -q -e 'QM25TestApp (scripts/run-testapp.sh)' -e 'made by scripts/run-testapp.sh' \
    -e 'Class="TestApp.HardwareControl.ButtonGroup" Name="diagnostic"' "$resources/Skins.xml" 2>/dev/null; then
    mkdir -p "$resources"
    cp "$root/testapp/DesktopResources/"*.xml "$resources/"
fi

display=--x11
[ -z "${DISPLAY:-}" ] || display=--display
exec scripts/testapp-sandbox.sh --ro "$root/build/dev" --bind "$board" "$display" \
    --setenv QM25_SYSROOT "$board" \
    --setenv PATH "$board/fakebin:$board/bin" \
    --setenv HOME "$board/home" \
    --setenv XDG_CONFIG_HOME "$board/home/.config" \
    --setenv XDG_CACHE_HOME "$board/home/.cache" \
    --setenv XDG_DATA_HOME "$board/home/.local/share" \
    --setenv XDG_RUNTIME_DIR "$board/run" \
    --setenv DBUS_SYSTEM_BUS_ADDRESS "unix:path=$board/run/dbus/system_bus_socket" \
    -- "$(type -P bash)" "$root/scripts/run-testapp.sh" --board-services "$board" -- "$root/build/dev/testapp/QM25TestApp" "$@"
