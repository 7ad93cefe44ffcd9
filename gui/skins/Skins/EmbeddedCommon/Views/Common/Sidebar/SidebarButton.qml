import QtQuick 2.12
import "../../.."

// One entry of the sidebar: a collection, a drive, another player's drive or a favourite.
Rectangle {
    id: entry

    property string text
    property bool selected: false
    // A section's title is shown dim and takes no touches.
    property bool isTitle: false

    signal tapped()

    Identifiers { id: ids }

    height: isTitle ? 36 : 52
    radius: isTitle ? 0 : 4
    color: isTitle ? "transparent" : (selected ? ids.selection : (area.pressed ? ids.button : ids.panel))

    Text {
        anchors { left: parent.left; leftMargin: entry.isTitle ? 8 : 16; right: parent.right; rightMargin: 8; verticalCenter: parent.verticalCenter }
        elide: Text.ElideRight
        color: entry.isTitle ? ids.dimText : ids.text
        font.pixelSize: entry.isTitle ? 16 : 20
        font.bold: entry.isTitle
        text: entry.text
    }
    MouseArea {
        id: area
        anchors.fill: parent
        enabled: !entry.isTitle
        onClicked: entry.tapped()
    }
}
