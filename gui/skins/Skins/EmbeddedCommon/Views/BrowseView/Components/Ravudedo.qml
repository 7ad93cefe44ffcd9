import QtQuick 2.12
import Tessel 1.0

// The drive's tree of crates and playlists as the library keeps it in one: a tap shows a
// list's tracks. The library fills it itself; it is not made here.
Crates {
    controller: Tessel.librarianController ? Tessel.librarianController.ravudedoController : null
    title: qsTr("RAVUDEDO")
    allText: ""
    createText: ""
    rowName: "ravudedo"
    emptyText: qsTr("No lists of this kind on the drive")
    editable: false
}
