import QtQuick 2.12
import Tessel 1.0

// The drive's tree of crates and playlists as the library keeps it in one: a tap shows a
// list's tracks, the button under them makes a new one and a list held down offers its menu.
Crates {
    controller: Tessel.librarianController ? Tessel.librarianController.ravudedoController : null
    title: qsTr("RAVUDEDO")
    allText: ""
    createText: qsTr("NEW RAVUDEDO")
    rowName: "ravudedo"
    emptyText: qsTr("No lists of this kind on the drive")
    editable: true
}
