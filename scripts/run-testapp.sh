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
# "Resources" folder beside the executable, a skin of the main control with
# its device view and hidden shutdown panel is made.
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
<SubControl Class="TestApp.DeviceView" Name="viewDevice" XSizeAbs="800" YSizeAbs="480">
<SubControl Class="TestApp.DiagnosticPage.TabControl" Name="tabControl" XSizeAbs="800" YSizeAbs="440">
<SubControl Class="TestApp.DiagnosticPage.TabControl.ButtonHolder" Name="buttonHolder" XSizeAbs="800" YSizeAbs="40">
<SubControl Class="TestApp.MultiStateButton.TestAppStatusButton" Name="diagnostic" XSizeAbs="120" YSizeAbs="40"/>
</SubControl>
<SubControl Class="TestApp.DiagnosticPage.TabControl.PageHolder" Name="pageHolder" YPositionAbs="40" XSizeAbs="800" YSizeAbs="400">
<SubControl Class="TestApp.HardwareControl.ButtonGroup" Name="diagnostic" XSizeAbs="800" YSizeAbs="400"/>
</SubControl>
</SubControl>
<SubControl Class="TestApp.MultiStateButton.TestAppStatusButton" Name="resetButton" YPositionAbs="440" XSizeAbs="120" YSizeAbs="40"/>
</SubControl>
<SubControl Class="TestApp.ShutdownPanel" Name="shutdownPanel" XSizeAbs="800" YSizeAbs="480" IsVisible="false"/>
</SubControl>
</Skin>
</Skins>
</Resources>
SKIN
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
