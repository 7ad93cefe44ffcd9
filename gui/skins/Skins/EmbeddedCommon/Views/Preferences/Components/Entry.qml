import QtQuick 2.12
import "../../.."

// One row of a preference page: its title on the left, its controls (the children) beside it.
Item {
    id: entry

    property string title
    // Said under the title, dimmer: what the preference does or what it is at.
    property string detail
    property real labelWidth: 360
    default property alias content: controls.data

    Identifiers { id: ids }

    height: 72

    Column {
        id: label
        anchors { left: parent.left; verticalCenter: parent.verticalCenter }
        width: entry.labelWidth - 16
        Text {
            width: parent.width
            elide: Text.ElideRight
            color: ids.text
            font.pixelSize: 24
            text: entry.title
        }
        Text {
            width: parent.width
            visible: text.length > 0
            elide: Text.ElideRight
            color: ids.dimText
            font.pixelSize: 16
            text: entry.detail
        }
    }
    Item {
        id: controls
        anchors { left: parent.left; leftMargin: entry.labelWidth; right: parent.right; top: parent.top; bottom: parent.bottom }
    }
    Rectangle {
        anchors { left: parent.left; right: parent.right; bottom: parent.bottom }
        height: 1
        color: ids.panel
    }
}
