import QtQuick 2.12
import "../.."

// One browser source: lit when it is the current one, framed while the encoder rests on it.
Rectangle {
    id: entry

    property string name
    property bool current: false
    property bool highlighted: false
    signal chosen()

    Identifiers { id: ids }

    height: 64
    color: current ? ids.selection : (area.pressed ? ids.button : ids.panel)
    border.color: ids.text
    border.width: highlighted ? 2 : 0

    Text {
        anchors { left: parent.left; leftMargin: 20; verticalCenter: parent.verticalCenter }
        color: ids.text
        font.pixelSize: 24
        text: entry.name
    }
    MouseArea {
        id: area
        anchors.fill: parent
        onClicked: entry.chosen()
    }
}
