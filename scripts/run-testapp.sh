#!/usr/bin/env bash
# Sets up, builds and starts the factory test program QM25TestApp on a
# desktop. Its board lives in a folder of its own (QM25_SYSROOT, by default
# build/testapp-board): board files are read and written there, and the board
# tools it runs at start (umount, the USB multiplexer switch, hciconfig,
# systemctl, connmanctl, ...) are stand-ins that only log to
# <folder>/fake-tools.log, so nothing on this machine is unmounted, switched
# or restarted. Without a display it runs under a virtual X server. Without
# a "Resources" folder beside the executable, a skin of the main control with
# its device view and hidden shutdown panel is made.
set -euo pipefail
if [ -n "${QM25_SYSROOT:-}" ]; then
    QM25_SYSROOT="$(realpath -m -- "$QM25_SYSROOT")"
fi
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"
scripts/install-deps.sh
cmake --preset dev >/dev/null
cmake --build --preset dev --target QM25TestApp

board="${QM25_SYSROOT:-$root/build/testapp-board}"
mkdir -p "$board/fakebin" "$board/run/dbus"
for tool in poweroff reboot halt shutdown systemctl mount umount modprobe ifconfig ip ping fw_printenv \
    fw_setenv hciconfig connmanctl rfkill hwclock kb90-usbmux-switch dfu-util dmesg uname; do
    install -m 0755 "$root/testapp/tests/support/fakebin/fake-tool" "$board/fakebin/$tool"
done

resources="$root/build/dev/testapp/Resources"
if [ ! -d "$resources" ]; then
    mkdir -p "$resources"
    echo '<R/>' >"$resources/StringTables.xml"
    echo '<R/>' >"$resources/FrameworkStrings.xml"
    cat >"$resources/Skins.xml" <<'SKIN'
<Resources>
<Application Name="QM25TestApp"/>
<Skins>
<Skin Name="main">
<SubControl Class="TestApp.MainControl" Name="mainControl" XPositionToControl="Screen" YPositionToControl="Screen" XSizeAbs="800" YSizeAbs="480">
<SubControl Class="TestApp.DeviceView" Name="viewDevice" XSizeAbs="800" YSizeAbs="480"/>
<SubControl Class="TestApp.ShutdownPanel" Name="shutdownPanel" XSizeAbs="800" YSizeAbs="480" IsVisible="false"/>
</SubControl>
</Skin>
</Skins>
</Resources>
SKIN
fi

export QM25_SYSROOT="$board"
export PATH="$board/fakebin:$PATH"
# Never start with a real board tool in reach of a bare name.
for tool in "$board"/fakebin/*; do
    if [ "$(command -v "${tool##*/}")" != "$tool" ]; then
        echo "run-testapp: ${tool##*/} does not resolve to its stand-in" >&2
        exit 1
    fi
done
# No system bus inside the board folder: the program goes on without one.
export DBUS_SYSTEM_BUS_ADDRESS="unix:path=$board/run/dbus/system_bus_socket"
if [ -n "${DISPLAY:-}" ]; then
    exec build/dev/testapp/QM25TestApp "$@"
fi
exec scripts/run-with-xvfb.sh build/dev/testapp/QM25TestApp "$@"
