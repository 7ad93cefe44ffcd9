import QtQuick 2.12

// A drive was plugged in whose file system the player cannot use.
MessageBoxDialog {
    id: box

    readonly property var librarian: Tessel.librarianController

    objectName: "unsupportedStorageDeviceDetectedMessageBox"
    title: qsTr("The drive cannot be used")

    Connections {
        target: box.librarian
        ignoreUnknownSignals: true
        function onUnsupportedStorageDeviceDetected(name) {
            box.message = qsTr("%1 has a file system the player cannot read.").arg(name)
            box.open = true
        }
    }
}
