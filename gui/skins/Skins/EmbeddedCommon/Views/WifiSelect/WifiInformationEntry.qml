import QtQuick 2.12
import "../.."

// One line of the network's details: its label, left, and what the entry puts right of it.
Item {
    id: entry

    property alias label: caption.text
    default property alias content: value.data

    Identifiers { id: ids }

    height: Math.max(52, value.childrenRect.height + 12)

    Text {
        id: caption
        anchors { left: parent.left; verticalCenter: parent.verticalCenter }
        width: 260
        elide: Text.ElideRight
        color: ids.dimText
        font.pixelSize: 22
    }
    Item {
        id: value
        anchors { left: caption.right; right: parent.right; leftMargin: 16; verticalCenter: parent.verticalCenter }
        height: childrenRect.height
    }
    Rectangle {
        anchors { left: parent.left; right: parent.right; bottom: parent.bottom }
        height: 1
        color: ids.button
    }
}
