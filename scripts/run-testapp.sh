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
# Without a
# "Resources" folder beside the executable, a skin of the main control is
# made: the device view with the system information page and the test
# groups, the status panel and the hidden shutdown panel.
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
# Made afresh unless the folder holds skins of the caller's own (an earlier
# run's, marked or of the first form, is ours).
if [ ! -d "$resources" ] || grep -q -e 'made by scripts/run-testapp.sh' \
    -e 'Class="TestApp.HardwareControl.ButtonGroup" Name="diagnostic"' "$resources/Skins.xml" 2>/dev/null; then
    mkdir -p "$resources"
    cat >"$resources/StringTables.xml" <<'STRINGS'
<StringTables>
<Application Name="QM25TestApp"/>
<StringTable ID="TestApp.SystemStatusPanel.KB90|cpu0InfoLabel"><String ID="LABEL"><Locale LCID="9">CPU0 %s</Locale></String></StringTable>
<StringTable ID="TestApp.SystemStatusPanel.KB90|cpu1InfoLabel"><String ID="LABEL"><Locale LCID="9">CPU1 %s</Locale></String></StringTable>
<StringTable ID="TestApp.SystemStatusPanel.KB90|cpu2InfoLabel"><String ID="LABEL"><Locale LCID="9">CPU2 %s</Locale></String></StringTable>
<StringTable ID="TestApp.SystemStatusPanel.KB90|cpu3InfoLabel"><String ID="LABEL"><Locale LCID="9">CPU3 %s</Locale></String></StringTable>
<StringTable ID="TestApp.SystemStatusPanel.KB90|memoryClockLabel"><String ID="LABEL"><Locale LCID="9">DDR %s</Locale></String></StringTable>
<StringTable ID="TestApp.SystemStatusPanel.KB90|gpuClockLabel"><String ID="LABEL"><Locale LCID="9">GPU %s</Locale></String></StringTable>
<StringTable ID="TestApp.SystemStatusPanel.KB90|tempThermalZone1Label"><String ID="LABEL"><Locale LCID="9">Zone 1 %s</Locale></String></StringTable>
<StringTable ID="TestApp.SystemStatusPanel.KB90|tempThermalZone2Label"><String ID="LABEL"><Locale LCID="9">Zone 2 %s</Locale></String></StringTable>
<StringTable ID="TestApp.SystemStatusPanel.KB90|activeTouchesLabel"><String ID="LABEL"><Locale LCID="9">Touches %s</Locale></String></StringTable>
<StringTable ID="TestApp.MainControl|systemStatus"><String ID="VALUE_FAILED_TO_READ"><Locale LCID="9">n/a</Locale></String></StringTable>
<StringTable ID="QM25TestApp|mainControl"><String ID="HARDWARE_CONFIG_ERROR_TITLE"><Locale LCID="9">Hardware configuration</Locale></String><String ID="HARDWARE_CONFIG_ERROR_MESSAGE"><Locale LCID="9">The hardware configuration cannot be read.</Locale></String></StringTable>
<StringTable ID="TestApp.DeviceTestPage.TabControl.PageHolder|ioTest"><String ID="LABEL"><Locale LCID="9">Status: %s</Locale></String><String ID="TEST_UNTESTED_LABEL"><Locale LCID="9">untested</Locale></String><String ID="TEST_FAILED_LABEL"><Locale LCID="9">failed</Locale></String><String ID="TEST_PASSED_LABEL"><Locale LCID="9">passed</Locale></String><String ID="TEST_TESTING_LABEL"><Locale LCID="9">testing</Locale></String><String ID="TEST_INCONCLUSIVE_LABEL"><Locale LCID="9">inconclusive</Locale></String></StringTable>
<StringTable ID="TestApp.DeviceTestPage.TabControl.PageHolder|mediaTest"><String ID="LABEL"><Locale LCID="9">Status: %s</Locale></String><String ID="TEST_UNTESTED_LABEL"><Locale LCID="9">untested</Locale></String><String ID="TEST_FAILED_LABEL"><Locale LCID="9">failed</Locale></String><String ID="TEST_PASSED_LABEL"><Locale LCID="9">passed</Locale></String><String ID="TEST_TESTING_LABEL"><Locale LCID="9">testing</Locale></String><String ID="TEST_INCONCLUSIVE_LABEL"><Locale LCID="9">inconclusive</Locale></String></StringTable>
<StringTable ID="TestApp.SystemTestPage.TabControl.PageHolder|memoryTest"><String ID="LABEL"><Locale LCID="9">%s : %s</Locale></String><String ID="TEST_UNTESTED_LABEL"><Locale LCID="9">untested</Locale></String><String ID="TEST_FAILED_LABEL"><Locale LCID="9">failed</Locale></String><String ID="TEST_PASSED_LABEL"><Locale LCID="9">passed</Locale></String><String ID="TEST_TESTING_LABEL"><Locale LCID="9">testing</Locale></String><String ID="TEST_INCONCLUSIVE_LABEL"><Locale LCID="9">inconclusive</Locale></String></StringTable>
</StringTables>
STRINGS
    echo '<R/>' >"$resources/FrameworkStrings.xml"
    cat >"$resources/Skins.xml" <<'SKIN'
<Resources>
<!-- made by scripts/run-testapp.sh -->
<Application Name="QM25TestApp"/>
<Looks>
<Look Name="statusUntested"/>
<Look Name="statusFailed"/>
<Look Name="statusPassed"/>
<Look Name="statusTesting"/>
</Looks>
<LookLists>
<LookList Name="testStatus" NumLooks="4"><Look Name="statusUntested" Index="0"/><Look Name="statusFailed" Index="1"/><Look Name="statusPassed" Index="2"/><Look Name="statusTesting" Index="3"/></LookList>
</LookLists>
<Skins>
<Skin Name="main">
<SubControl Class="TestApp.MainControl" Name="mainControl" XPositionToControl="Screen" YPositionToControl="Screen" XSizeAbs="800" YSizeAbs="480">
<SubControl Class="TestApp.DeviceView" Name="viewDevice" XSizeAbs="800" YSizeAbs="420">
<SubControl Class="TestApp.DiagnosticPage.TabControl" Name="tabControl" XSizeAbs="800" YSizeAbs="380">
<SubControl Class="TestApp.DiagnosticPage.TabControl.ButtonHolder" Name="buttonHolder" XSizeAbs="800" YSizeAbs="30">
<SubControl Class="TestApp.MultiStateButton.TestAppStatusButton" Name="diagnostic" XPositionAbs="0" XSizeAbs="120" YSizeAbs="30"/>
<SubControl Class="TestApp.MultiStateButton.TestAppStatusButton" Name="ui" XPositionAbs="130" XSizeAbs="120" YSizeAbs="30"/>
<SubControl Class="TestApp.MultiStateButton.TestAppStatusButton" Name="device" XPositionAbs="260" XSizeAbs="120" YSizeAbs="30"/>
<SubControl Class="TestApp.MultiStateButton.TestAppStatusButton" Name="system" XPositionAbs="390" XSizeAbs="120" YSizeAbs="30"/>
</SubControl>
<SubControl Class="TestApp.DiagnosticPage.TabControl.PageHolder" Name="pageHolder" YPositionAbs="30" XSizeAbs="800" YSizeAbs="350">
<SubControl Class="TestApp.Diagnostic.SystemInfoView" Name="diagnostic" XSizeAbs="800" YSizeAbs="330">
<SubControl Class="Framework.Label" Name="systemInfoLabel" XSizeAbs="660" YSizeAbs="330"/>
<SubControl Class="Framework.Button" Name="refreshButton" XPositionAbs="670" XSizeAbs="120" YSizeAbs="40"/>
</SubControl>
<SubControl Class="TestApp.UITestPage" Name="ui" XSizeAbs="800" YSizeAbs="330">
<SubControl Class="TestApp.UITestPage.TabControl" Name="tabControl" XSizeAbs="800" YSizeAbs="330">
<SubControl Class="TestApp.UITestPage.TabControl.ButtonHolder" Name="buttonHolder" XSizeAbs="800" YSizeAbs="30">
</SubControl>
<SubControl Class="TestApp.UITestPage.TabControl.PageHolder" Name="pageHolder" YPositionAbs="30" XSizeAbs="800" YSizeAbs="300">
</SubControl>
</SubControl>
</SubControl>
<SubControl Class="TestApp.DeviceTestPage" Name="device" XSizeAbs="800" YSizeAbs="330">
<SubControl Class="TestApp.DeviceTestPage.TabControl" Name="tabControl" XSizeAbs="800" YSizeAbs="330">
<SubControl Class="TestApp.DeviceTestPage.TabControl.ButtonHolder" Name="buttonHolder" XSizeAbs="800" YSizeAbs="30">
<SubControl Class="TestApp.MultiStateButton.TestAppStatusButton" Name="ioTest" XPositionAbs="0" XSizeAbs="120" YSizeAbs="30"/>
<SubControl Class="TestApp.MultiStateButton.TestAppStatusButton" Name="mediaTest" XPositionAbs="130" XSizeAbs="120" YSizeAbs="30"/>
</SubControl>
<SubControl Class="TestApp.DeviceTestPage.TabControl.PageHolder" Name="pageHolder" YPositionAbs="30" XSizeAbs="800" YSizeAbs="300">
<SubControl Class="TestApp.Device.IOTestView" Name="ioTest" XSizeAbs="800" YSizeAbs="300">
<SubControl Class="TestApp.MultiStateLabel.TestLabel" Name="ethernetTestStatusLabel" YPositionAbs="0" XSizeAbs="300" YSizeAbs="30"><Skin Name="status" LookList="testStatus"/></SubControl>
<SubControl Class="TestApp.MultiStateLabel.TestLabel" Name="bluetoothTestStatusLabel" YPositionAbs="30" XSizeAbs="300" YSizeAbs="30"><Skin Name="status" LookList="testStatus"/></SubControl>
<SubControl Class="TestApp.MultiStateLabel.TestLabel" Name="usbBTestStatusLabel" YPositionAbs="60" XSizeAbs="300" YSizeAbs="30"><Skin Name="status" LookList="testStatus"/></SubControl>
<SubControl Class="TestApp.MultiStateLabel.TestLabel" Name="wifiTestStatusLabel" YPositionAbs="90" XSizeAbs="300" YSizeAbs="30"><Skin Name="status" LookList="testStatus"/></SubControl>
<SubControl Class="Framework.Button" Name="startTestButton" XPositionAbs="320" XSizeAbs="120" YSizeAbs="40"/>
<SubControl Class="Framework.ListBox" Name="logListBox" TabStop="1" XPositionAbs="460" XSizeAbs="330" YSizeAbs="300"/>
</SubControl>
<SubControl Class="TestApp.Device.MediaTestView" Name="mediaTest" XSizeAbs="800" YSizeAbs="300">
<SubControl Class="TestApp.MultiStateLabel.TestLabel" Name="frontUSBPort1TestStatusLabel" YPositionAbs="0" XSizeAbs="300" YSizeAbs="30"><Skin Name="status" LookList="testStatus"/></SubControl>
<SubControl Class="TestApp.MultiStateLabel.TestLabel" Name="backUSBPort1TestStatusLabel" YPositionAbs="30" XSizeAbs="300" YSizeAbs="30"><Skin Name="status" LookList="testStatus"/></SubControl>
<SubControl Class="TestApp.MultiStateLabel.TestLabel" Name="backUSBPort2TestStatusLabel" YPositionAbs="60" XSizeAbs="300" YSizeAbs="30"><Skin Name="status" LookList="testStatus"/></SubControl>
<SubControl Class="TestApp.MultiStateLabel.TestLabel" Name="sataTestStatusLabel" YPositionAbs="90" XSizeAbs="300" YSizeAbs="30"><Skin Name="status" LookList="testStatus"/></SubControl>
<SubControl Class="TestApp.MultiStateLabel.TestLabel" Name="externalSDDriveTestStatusLabel" YPositionAbs="120" XSizeAbs="300" YSizeAbs="30"><Skin Name="status" LookList="testStatus"/></SubControl>
<SubControl Class="Framework.Button" Name="startTestButton" XPositionAbs="320" XSizeAbs="120" YSizeAbs="40"/>
<SubControl Class="Framework.ListBox" Name="logListBox" TabStop="1" XPositionAbs="460" XSizeAbs="330" YSizeAbs="300"/>
</SubControl>
</SubControl>
</SubControl>
</SubControl>
<SubControl Class="TestApp.SystemTestPage" Name="system" XSizeAbs="800" YSizeAbs="330">
<SubControl Class="TestApp.SystemTestPage.TabControl" Name="tabControl" XSizeAbs="800" YSizeAbs="330">
<SubControl Class="TestApp.SystemTestPage.TabControl.ButtonHolder" Name="buttonHolder" XSizeAbs="800" YSizeAbs="30">
<SubControl Class="TestApp.MultiStateButton.TestAppStatusButton" Name="memoryTest" XPositionAbs="0" XSizeAbs="120" YSizeAbs="30"/>
</SubControl>
<SubControl Class="TestApp.SystemTestPage.TabControl.PageHolder" Name="pageHolder" YPositionAbs="30" XSizeAbs="800" YSizeAbs="300">
<SubControl Class="TestApp.System.MemoryTest" Name="memoryTest" XSizeAbs="800" YSizeAbs="300">
<SubControl Class="TestApp.MultiStateLabel.TestLabel" Name="ramMultiTestLabel" YPositionAbs="0" XSizeAbs="300" YSizeAbs="30"><Skin Name="status" LookList="testStatus"/></SubControl>
<SubControl Class="TestApp.MultiStateLabel.TestLabel" Name="eMMCMultiTestLabel" YPositionAbs="30" XSizeAbs="300" YSizeAbs="30"><Skin Name="status" LookList="testStatus"/></SubControl>
<SubControl Class="Framework.Button" Name="startTestButton" XPositionAbs="320" XSizeAbs="120" YSizeAbs="40"/>
<SubControl Class="Framework.ListBox" Name="logListBox" TabStop="1" XPositionAbs="460" XSizeAbs="330" YSizeAbs="300"/>
</SubControl>
</SubControl>
</SubControl>
</SubControl>
</SubControl>
</SubControl>
<SubControl Class="TestApp.MultiStateButton.TestAppStatusButton" Name="resetButton" YPositionAbs="380" XSizeAbs="120" YSizeAbs="40"/>
</SubControl>
<SubControl Class="TestApp.SystemStatusPanel.KB90" Name="systemStatus" YPositionAbs="420" XSizeAbs="800" YSizeAbs="60">
<SubControl Class="Framework.Label" Name="cpu0InfoLabel" XPositionAbs="0" YPositionAbs="0" XSizeAbs="155" YSizeAbs="30"/>
<SubControl Class="Framework.Label" Name="cpu1InfoLabel" XPositionAbs="160" YPositionAbs="0" XSizeAbs="155" YSizeAbs="30"/>
<SubControl Class="Framework.Label" Name="cpu2InfoLabel" XPositionAbs="320" YPositionAbs="0" XSizeAbs="155" YSizeAbs="30"/>
<SubControl Class="Framework.Label" Name="cpu3InfoLabel" XPositionAbs="480" YPositionAbs="0" XSizeAbs="155" YSizeAbs="30"/>
<SubControl Class="Framework.Label" Name="memoryClockLabel" XPositionAbs="640" YPositionAbs="0" XSizeAbs="155" YSizeAbs="30"/>
<SubControl Class="Framework.Label" Name="gpuClockLabel" XPositionAbs="0" YPositionAbs="30" XSizeAbs="155" YSizeAbs="30"/>
<SubControl Class="Framework.Label" Name="tempThermalZone1Label" XPositionAbs="160" YPositionAbs="30" XSizeAbs="155" YSizeAbs="30"/>
<SubControl Class="Framework.Label" Name="tempThermalZone2Label" XPositionAbs="320" YPositionAbs="30" XSizeAbs="155" YSizeAbs="30"/>
<SubControl Class="Framework.Label" Name="activeTouchesLabel" XPositionAbs="480" YPositionAbs="30" XSizeAbs="155" YSizeAbs="30"/>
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
