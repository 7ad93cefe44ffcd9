import QtQuick 2.12

// The library of a drive is damaged: the drive stays out of use.
MessageBoxDialog {
    id: box

    readonly property var librarian: Tessel.librarianController

    objectName: "deviceCorruptionMessageBox"
    warning: true
    title: qsTr("The drive's library is damaged")

    Connections {
        target: box.librarian
        ignoreUnknownSignals: true
        function onCorruptedDevicePathChanged(path, name) {
            box.message = qsTr("The library on %1 cannot be read. Repair it on a computer, then plug the drive in again.").arg(name)
            box.open = true
        }
    }
}
