import QtQuick 2.12
import "../../../.."

// The file browser's line under its entries: what the last addition to the library brought
// (how many tracks went into which drive's library, which files could not), or why a request
// could not be done. While an addition runs it says so.
Rectangle {
    id: hint

    property string text
    property bool adding: false

    Identifiers { id: ids }

    implicitHeight: visible ? Math.max(44, line.implicitHeight + 16) : 0
    visible: adding || text.length > 0
    radius: 4
    color: ids.panel

    Text {
        id: line
        anchors { left: parent.left; right: parent.right; verticalCenter: parent.verticalCenter; margins: 12 }
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.WordWrap
        color: hint.adding ? ids.dimText : ids.text
        font.pixelSize: 20
        text: hint.text.length > 0 ? hint.text : qsTr("Adding to the library ...")
    }
}
