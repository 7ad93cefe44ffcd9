import QtQuick 2.12

// A drive's library was written by a newer version than this player's.
MessageBoxDialog {
    id: box

    readonly property var librarian: Tessel.librarianController

    objectName: "incompatibleDatabaseMessageBox"
    warning: true
    title: qsTr("The drive's library is too new")

    Connections {
        target: box.librarian
        ignoreUnknownSignals: true
        function onIncompatibleDevicePathChanged(path, name) {
            box.message = qsTr("The library on %1 was made by a newer version. Update the player to use it.").arg(name)
            box.open = true
        }
    }
}
