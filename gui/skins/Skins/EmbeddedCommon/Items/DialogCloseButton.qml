import QtQuick 2.12
import ".."

// The cross in a dialog's corner. Its touch area reaches past the drawn circle, as a finger
// aimed at a corner lands a little off it.
Rectangle {
    id: button

    readonly property alias pressed: area.pressed

    signal clicked()

    Identifiers { id: ids }

    width: 56
    height: 56
    radius: width / 2
    color: area.pressed ? Qt.lighter(ids.button, 1.4) : ids.button
    opacity: enabled ? 1.0 : 0.4

    Repeater {
        model: [45, -45]
        delegate: Rectangle {
            anchors.centerIn: parent
            width: button.width * 0.5
            height: 4
            radius: 2
            color: ids.text
            rotation: modelData
        }
    }

    MouseArea {
        id: area
        anchors { fill: parent; margins: -10 }
        onClicked: button.clicked()
    }
}
