import QtQuick 2.12
import Tessel 1.0

// The history lists of the current drive: the tracks played in each session, in their order.
// The player writes them itself; they are not made here.
Crates {
    controller: Tessel.librarianController ? Tessel.librarianController.historylistsController : null
    title: qsTr("HISTORY")
    allText: ""
    createText: ""
    rowName: "historylist"
}
