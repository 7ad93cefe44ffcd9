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
# folder is its only writable place besides a private /tmp. It shows on the
# caller's display, or without one under a virtual X server. Without a
# "Resources" folder of the caller's own beside the executable, the desktop
# skin (testapp/DesktopResources) is put there: the device view with the
# system information page and the test groups, the status panel and the
# hidden shutdown panel, every control drawn and labelled.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
# Checked before anything is built or made (a relative folder is the caller's).
if [ -z "${QM25_SYSROOT+set}" ]; then
    # The default folder is this script's own, from earlier runs too.
    mkdir -p "$root/build/testapp-board"
    [ -f "$root/build/testapp-board/.qm25ta-board" ] ||
        echo "QM25TestApp board folder (scripts/run-testapp.sh)" >"$root/build/testapp-board/.qm25ta-board"
fi
board="$("$root/scripts/testapp-board.sh" "${QM25_SYSROOT-$root/build/testapp-board}")"

cd "$root"
scripts/install-deps.sh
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

# The board's stand-in state (testapp/DesktopBoard), laid afresh at every
# start: the network link, routes and services, the MAC address, the USB hub
# on i2c, the sdio clock and the eMMC node. Change a file there while the
# program runs (say sys/class/net/eth0/speed to 100) and the next run of that
# test fails with the reason.
cp -R "$root/testapp/DesktopBoard/." "$board/"
truncate -s 8G "$board/dev/mmcblk2" # sparse: an 8 GB eMMC
[ "$EUID" -ne 0 ] || chown -R 65534:65534 -- "$board"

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
