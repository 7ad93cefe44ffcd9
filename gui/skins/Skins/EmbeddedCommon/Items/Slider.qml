import QtQuick 2.12
import ".."

// A fader for touch, upright or lying: `value` runs from 0 to 1, at the top (upright) or the
// left (lying) unless `reversed`, with a mark at the centre. A drag moves the cap by as much as
// the finger moves, wherever it lands, so that a touch never makes the value jump; `moved`
// tells the new value, and the owner writes it. Two taps in quick succession ask for the
// control's default (`resetRequested`); the owner decides what that is.
Item {
    id: slider

    property real value: 0.5
    property color capColor: ids.text
    // Lying faders (knobs and the crossfader) run left to right.
    property int orientation: Qt.Vertical
    // Upright: 1 at the top (a channel fader opens upwards); lying: 1 at the left.
    property bool reversed: false
    property bool centreMark: true
    // A lit part of the groove from the centre mark (bipolar) or from the 0 end to the cap.
    property bool showFill: false
    property bool fillFromCentre: false
    property color fillColor: ids.selection
    readonly property bool dragging: area.pressed
    readonly property bool vertical: orientation === Qt.Vertical
    readonly property real capLength: vertical ? Math.min(40, height / 3) : Math.min(28, width / 3)
    readonly property real travel: Math.max(1, (vertical ? height : width) - capLength)
    readonly property real clamped: Math.max(0, Math.min(1, value))
    // Where the cap's start sits along the travel, from the top or the left.
    readonly property real capOffset: (reversed ? 1 - clamped : clamped) * travel

    signal moved(real value)
    signal resetRequested()

    Identifiers { id: ids }

    implicitWidth: vertical ? 72 : 200
    implicitHeight: vertical ? 320 : 36
    opacity: enabled ? 1.0 : 0.4

    Rectangle {
        id: groove
        x: slider.vertical ? (slider.width - width) / 2 : slider.capLength / 2
        y: slider.vertical ? slider.capLength / 2 : (slider.height - height) / 2
        width: slider.vertical ? 8 : slider.width - slider.capLength
        height: slider.vertical ? slider.height - slider.capLength : 8
        radius: 4
        color: ids.button
    }
    Rectangle {
        id: fill
        visible: slider.showFill
        readonly property real from: slider.fillFromCentre ? slider.travel / 2 : (slider.reversed ? slider.travel : 0)
        readonly property real to: slider.capOffset
        x: slider.vertical ? groove.x : groove.x + Math.min(from, to)
        y: slider.vertical ? groove.y + Math.min(from, to) : groove.y
        width: slider.vertical ? groove.width : Math.abs(to - from)
        height: slider.vertical ? Math.abs(to - from) : groove.height
        radius: 4
        color: slider.fillColor
    }
    Rectangle {
        visible: slider.centreMark
        x: slider.vertical ? 0 : groove.x + groove.width / 2 - 1
        y: slider.vertical ? groove.y + groove.height / 2 - 1 : 0
        width: slider.vertical ? slider.width : 2
        height: slider.vertical ? 2 : slider.height
        color: ids.dimText
    }
    Rectangle {
        id: cap
        x: slider.vertical ? 0 : slider.capOffset
        y: slider.vertical ? slider.capOffset : 0
        width: slider.vertical ? slider.width : slider.capLength
        height: slider.vertical ? slider.capLength : slider.height
        radius: 4
        color: area.pressed ? Qt.lighter(slider.capColor, 1.2) : slider.capColor
        border.color: ids.background
        Rectangle {
            anchors.centerIn: parent
            width: slider.vertical ? parent.width - 16 : 2
            height: slider.vertical ? 2 : parent.height - 12
            color: ids.background
        }
    }

    MouseArea {
        id: area

        property real start: 0
        property real startValue: 0
        property double lastTap: 0
        property bool moving: false

        function along(mouse) {
            return slider.vertical ? mouse.y : mouse.x
        }

        anchors.fill: parent
        preventStealing: true
        onPressed: {
            start = along(mouse)
            startValue = slider.value
            moving = false
        }
        onPositionChanged: {
            if (!pressed)
                return
            var delta = (along(mouse) - start) / slider.travel
            if (Math.abs(along(mouse) - start) > 4)
                moving = true
            var next = Math.max(0, Math.min(1, startValue + (slider.reversed ? -delta : delta)))
            if (next !== slider.value)
                slider.moved(next)
        }
        onReleased: {
            if (moving) {
                lastTap = 0
                return
            }
            var now = Date.now()
            if (now - lastTap < 400) {
                lastTap = 0
                slider.resetRequested()
            } else {
                lastTap = now
            }
        }
    }
}
