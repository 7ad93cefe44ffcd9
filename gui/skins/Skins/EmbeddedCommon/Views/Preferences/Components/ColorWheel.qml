import QtQuick 2.12
import "../../.."

// A colour picked by touch: the hue around the wheel, pale at its centre and full at its rim.
// A finger that moves on it keeps picking; the ring marks the colour it is at.
Item {
    id: wheel

    property color color: "white"
    readonly property real radius: Math.min(width, height) / 2

    signal picked(color color)

    Identifiers { id: ids }

    function pick(x, y) {
        var dx = x - width / 2
        var dy = y - height / 2
        var hue = (Math.atan2(dy, dx) / (2 * Math.PI) + 1) % 1
        var saturation = Math.min(1, Math.sqrt(dx * dx + dy * dy) / radius)
        wheel.picked(Qt.hsva(hue, saturation, 1, 1))
    }

    Canvas {
        id: canvas
        anchors.centerIn: parent
        width: wheel.radius * 2
        height: width
        onWidthChanged: requestPaint()
        onPaint: {
            var ctx = getContext("2d")
            var r = width / 2
            ctx.reset()
            // Narrow wedges, each its own hue, make the rim's colour circle.
            var wedges = 120
            for (var i = 0; i < wedges; ++i) {
                var from = i / wedges * 2 * Math.PI
                var to = (i + 1.5) / wedges * 2 * Math.PI
                ctx.beginPath()
                ctx.moveTo(r, r)
                ctx.arc(r, r, r, from, to, false)
                ctx.closePath()
                ctx.fillStyle = Qt.hsva(i / wedges, 1, 1, 1)
                ctx.fill()
            }
            var pale = ctx.createRadialGradient(r, r, 0, r, r, r)
            pale.addColorStop(0, "#ffffffff")
            pale.addColorStop(1, "#00ffffff")
            ctx.beginPath()
            ctx.arc(r, r, r, 0, 2 * Math.PI, false)
            ctx.fillStyle = pale
            ctx.fill()
        }
    }

    // Where the colour sits on the wheel.
    Rectangle {
        objectName: wheel.objectName + "Marker"
        readonly property real angle: wheel.color.hsvHue * 2 * Math.PI
        readonly property real distance: wheel.color.hsvSaturation * wheel.radius
        x: wheel.width / 2 + Math.cos(angle) * distance - width / 2
        y: wheel.height / 2 + Math.sin(angle) * distance - height / 2
        width: 28
        height: 28
        radius: 14
        color: wheel.color
        border.color: ids.background
        border.width: 3
    }

    MouseArea {
        anchors.fill: canvas
        preventStealing: true
        onPressed: wheel.pick(mouse.x + canvas.x, mouse.y + canvas.y)
        onPositionChanged: if (pressed) wheel.pick(mouse.x + canvas.x, mouse.y + canvas.y)
    }
}
