import QtQuick 2.12

// The message boxes that the library and the drives ask for, over the whole screen while one
// is open; each opens on its own signal and closes at its OK.
Rectangle {
    id: host

    readonly property bool open: improper.open || readOnly.open || corruption.open || incompatible.open || unsupported.open

    visible: open
    color: "#99000000"

    MouseArea { anchors.fill: parent }

    ImproperDeviceEjectMessageBox { id: improper; anchors.centerIn: parent }
    CurrentDeviceIsReadOnlyMessageBox { id: readOnly; anchors.centerIn: parent }
    DeviceCorruptionMessageBox { id: corruption; anchors.centerIn: parent }
    IncompatibleDatabaseMessageBox { id: incompatible; anchors.centerIn: parent }
    UnsupportedStorageDeviceDetectedMessageBox { id: unsupported; anchors.centerIn: parent }
}
