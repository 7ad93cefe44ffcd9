import QtQuick 2.12
import "../../.."

// A horizontal touch slider for one normalised state property, with its label and the value
// as the engine shows it. A drag moves the value by as much as the finger moves, wherever it
// lands, so that a touch never makes the sound jump.
Item {
    id: control

    property string label
    // The state property's value (0 to 1) and its text; the owner binds them.
    property real value: 0
    property string valueText
    // The point the value returns to on a double tap (a centred knob's middle).
    property real neutral: -1
    property color capColor: ids.text
    property alias sliderName: track.objectName
    property alias valueName: shown.objectName
    readonly property bool dragging: area.pressed

    signal moved(real value)

    Identifiers { id: ids }

    implicitWidth: 280
    implicitHeight: 76
    opacity: enabled ? 1.0 : 0.4

    Text {
        anchors { left: parent.left; top: parent.top }
        color: ids.dimText
        font.pixelSize: 16
        text: control.label
    }
    Text {
        id: shown
        anchors { right: parent.right; top: parent.top }
        color: ids.text
        font.pixelSize: 16
        font.bold: true
        text: control.valueText
    }

    Item {
        id: track
        anchors { left: parent.left; right: parent.right; bottom: parent.bottom }
        height: 48
        readonly property real travel: Math.max(1, width - cap.width)

        Rectangle {
            anchors { verticalCenter: parent.verticalCenter; left: parent.left; right: parent.right }
            anchors.leftMargin: cap.width / 2
            anchors.rightMargin: cap.width / 2
            height: 8
            radius: 4
            color: ids.button
        }
        Rectangle {
            visible: control.neutral >= 0
            x: cap.width / 2 + control.neutral * track.travel - 1
            anchors.verticalCenter: parent.verticalCenter
            width: 2
            height: parent.height - 8
            color: ids.dimText
        }
        Rectangle {
            id: cap
            width: 36
            height: parent.height
            radius: 4
            x: Math.max(0, Math.min(1, control.value)) * track.travel
            color: area.pressed ? Qt.lighter(control.capColor, 1.2) : control.capColor
            border.color: ids.background
        }
        MouseArea {
            id: area

            property real startX: 0
            property real startValue: 0

            anchors.fill: parent
            preventStealing: true
            onPressed: {
                startX = mouse.x
                startValue = control.value
            }
            onPositionChanged: {
                if (!pressed)
                    return
                var next = Math.max(0, Math.min(1, startValue + (mouse.x - startX) / track.travel))
                if (next !== control.value)
                    control.moved(next)
            }
            onDoubleClicked: if (control.neutral >= 0) control.moved(control.neutral)
        }
    }
}
