import QtQuick 2.12

// The drive chosen as the source cannot be written: its tracks play, but nothing the player
// learns about them (analysis, cues, history) is kept.
MessageBoxDialog {
    id: box

    readonly property var devices: Tessel.librarianController ? Tessel.librarianController.devicesController : null

    objectName: "currentDeviceIsReadOnlyMessageBox"
    title: qsTr("The drive is read-only")

    Connections {
        target: box.devices
        ignoreUnknownSignals: true
        function onCurrentDeviceIsReadOnly(deviceName) {
            box.message = qsTr("%1 cannot be written. Its tracks play, but analysis results, cues and the history are not kept on it.").arg(deviceName)
            box.open = true
        }
    }
}
