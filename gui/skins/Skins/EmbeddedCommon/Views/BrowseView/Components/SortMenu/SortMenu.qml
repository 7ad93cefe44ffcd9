import QtQuick 2.12
import "../../../.."

// The browser's SORT button: it names the field the rows are ordered by, and its arrow the
// direction; a tap opens the sort menu.
Rectangle {
    id: sortMenu

    // The sorting of the rows shown (a collection model's role name, empty for none).
    property string sortRole
    property bool descending: false

    signal opened()

    Identifiers { id: ids }

    function nameOf(role) {
        var names = { "song": qsTr("Title"), "artist": qsTr("Artist"), "album": qsTr("Album"), "bpm": qsTr("BPM"),
                      "key": qsTr("Key"), "length": qsTr("Length"), "genre": qsTr("Genre"), "rating": qsTr("Rating"),
                      "year": qsTr("Year"), "dateImported": qsTr("Date added"), "playOrder": qsTr("Play order"),
                      "comment": qsTr("Comment"), "label": qsTr("Label"), "composer": qsTr("Composer"),
                      "remixer": qsTr("Remixer"), "timeLastPlayed": qsTr("Last played"), "track": qsTr("Track number") }
        return names[role] !== undefined ? names[role] : role
    }

    objectName: "sortMenuButton"
    width: 200
    height: 56
    radius: 6
    color: area.pressed ? Qt.lighter(ids.button, 1.4) : ids.button

    Text {
        id: label
        objectName: "sortMenuLabel"
        anchors { left: parent.left; right: parent.right; verticalCenter: parent.verticalCenter; margins: 12 }
        horizontalAlignment: Text.AlignHCenter
        elide: Text.ElideRight
        color: ids.text
        font.pixelSize: 20
        font.bold: true
        text: sortMenu.sortRole.length > 0
              ? qsTr("SORT: %1 %2").arg(sortMenu.nameOf(sortMenu.sortRole)).arg(sortMenu.descending ? "\u25BC" : "\u25B2")
              : qsTr("SORT")
    }
    MouseArea {
        id: area
        anchors.fill: parent
        onClicked: sortMenu.opened()
    }
}
