import QtQuick 2.12
import ".."

// A vertical fader for touch: `value` runs from 0 at the top to 1 at the bottom, with a mark at
// the centre. A drag moves the cap by as much as the finger moves, wherever it lands, so that a
// touch never makes the value jump; `moved` tells the new value, and the owner writes it.
Item {
    id: slider

    property real value: 0.5
    property color capColor: ids.text
    readonly property bool dragging: area.pressed
    readonly property real travel: Math.max(1, height - cap.height)

    signal moved(real value)

    Identifiers { id: ids }

    implicitWidth: 72
    implicitHeight: 320
    opacity: enabled ? 1.0 : 0.4

    Rectangle {
        id: groove
        anchors { horizontalCenter: parent.horizontalCenter; top: parent.top; bottom: parent.bottom }
        anchors.topMargin: cap.height / 2
        anchors.bottomMargin: cap.height / 2
        width: 8
        radius: 4
        color: ids.button
    }
    Rectangle {
        anchors { horizontalCenter: parent.horizontalCenter; verticalCenter: groove.verticalCenter }
        width: slider.width
        height: 2
        color: ids.dimText
    }
    Rectangle {
        id: cap
        width: slider.width
        height: 40
        radius: 4
        y: Math.max(0, Math.min(1, slider.value)) * slider.travel
        color: area.pressed ? Qt.lighter(slider.capColor, 1.2) : slider.capColor
        border.color: ids.background
        Rectangle {
            anchors.centerIn: parent
            width: parent.width - 16
            height: 2
            color: ids.background
        }
    }

    MouseArea {
        id: area

        property real startY: 0
        property real startValue: 0

        anchors.fill: parent
        preventStealing: true
        onPressed: {
            startY = mouse.y
            startValue = slider.value
        }
        onPositionChanged: {
            if (!pressed)
                return
            var next = Math.max(0, Math.min(1, startValue + (mouse.y - startY) / slider.travel))
            if (next !== slider.value)
                slider.moved(next)
        }
    }
}
