import QtQuick 2.12
import "../../.."
import "../../../../Common/StateNodes" as State

// The track list is being read (a new list, a search, a sort, the library changed under it):
// a band at its foot says so, so that a short or empty list is not taken for the whole one.
Rectangle {
    id: hint

    readonly property bool updating: updatingState.on

    Identifiers { id: ids }
    State.QmlStateNode { id: updatingState; path: "/Client/Librarian/Collection/Updating" }

    objectName: "updatingHint"
    height: 40
    radius: 4
    color: ids.panel
    opacity: 0.92
    visible: updating

    Text {
        anchors.centerIn: parent
        color: ids.dimText
        font.pixelSize: 20
        text: qsTr("Updating the track list ...")
    }
}
