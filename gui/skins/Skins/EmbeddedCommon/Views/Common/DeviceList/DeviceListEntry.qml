import QtQuick 2.12
import "../../.."

// One source of the device list.
Rectangle {
    id: entry

    property string name
    property bool current: false
    signal chosen()

    Identifiers { id: ids }

    height: 64
    color: current ? ids.selection : (area.pressed ? ids.button : ids.panel)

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
