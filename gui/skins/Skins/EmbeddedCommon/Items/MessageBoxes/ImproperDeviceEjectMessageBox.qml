import QtQuick 2.12

// A drive was pulled out without being ejected first: its tracks stopped, and what the player
// was writing to it may be lost.
MessageBoxDialog {
    id: box

    readonly property var librarian: Tessel.librarianController

    objectName: "improperDeviceEjectMessageBox"
    warning: true
    title: qsTr("A drive was removed without ejecting it")
    message: qsTr("Always eject a drive before you remove it, or its library may be damaged.")
    onAcknowledged: if (librarian) librarian.deviceEjectedImproperly = false

    Connections {
        target: box.librarian
        ignoreUnknownSignals: true
        function onDeviceEjectedImproperlyChanged() {
            box.open = box.librarian.deviceEjectedImproperly
        }
    }
}
