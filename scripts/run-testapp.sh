#!/usr/bin/env bash
# Sets up, builds and starts the factory test program QM25TestApp on a
# desktop. Its board lives in a folder of its own (QM25_SYSROOT, by default
# build/testapp-board; scripts/testapp-board.sh checks and prepares it and
# refuses any folder that is not its own, "/" first): board files are read
# and written there, and the board tools it runs at start (umount, the USB
# multiplexer switch, hciconfig, systemctl, connmanctl, ...) are stand-ins that
# only log to <folder>/fake-tools.log, so nothing on this machine is
# unmounted, switched or restarted; other tools are not found. Its home,
# configuration and runtime folders are in the board folder too. It runs
# inside the test application's sandbox (scripts/testapp-sandbox.sh):
# read-only system, no network, no bus, no devices, no privileges; the board
# folder is its only writable place besides a private /tmp. It shows in an X
# server of its own nested in the caller's display (nothing else of the
# caller's session is in reach), or without one under a virtual X server.
# Without a "Resources" folder of the caller's own beside the executable, the
# desktop skin (testapp/DesktopResources) is put there: the device view with
# the system information page and the test groups, the status panel and the
# hidden shutdown panel, every control drawn and labelled. The control
# surface's MIDI ports are the board folder's stand-ins (fake/midi, see the
# README): no sequencer is reached.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
"$root/scripts/install-deps.sh"
# Checked and prepared before anything is built (a relative folder is the
# caller's; the default one is this script's own, from earlier runs too).
board="$("$root/scripts/testapp-board.sh" "${QM25_SYSROOT-$root/build/testapp-board}")"

cd "$root"
cmake --preset dev >/dev/null
cmake --build --preset dev --target QM25TestApp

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
# No system bus inside the board folder: the program goes on without one.
exec scripts/testapp-sandbox.sh --ro "$root/build/dev" --bind "$board" "$display" \
    --setenv QM25_SYSROOT "$board" \
    --setenv PATH "$board/fakebin:$board/bin" \
    --setenv HOME "$board/home" \
    --setenv XDG_CONFIG_HOME "$board/home/.config" \
    --setenv XDG_CACHE_HOME "$board/home/.cache" \
    --setenv XDG_DATA_HOME "$board/home/.local/share" \
    --setenv XDG_RUNTIME_DIR "$board/run" \
    --setenv DBUS_SYSTEM_BUS_ADDRESS "unix:path=$board/run/dbus/system_bus_socket" \
    -- "$root/build/dev/testapp/QM25TestApp" "$@"
