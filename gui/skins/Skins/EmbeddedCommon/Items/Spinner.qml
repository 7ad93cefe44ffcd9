import QtQuick 2.12
import ".."

// Something is under way whose end nobody can tell: a ring of dots turning while it runs.
Item {
    id: spinner

    property bool running: true
    property color color: ids.selection

    Identifiers { id: ids }

    width: 64
    height: 64

    Repeater {
        model: 8
        delegate: Rectangle {
            readonly property real angle: 2 * Math.PI * index / 8
            readonly property real orbit: (spinner.width - width) / 2
            width: spinner.width * 0.18
            height: width
            radius: width / 2
            color: spinner.color
            opacity: 0.15 + 0.85 * index / 7
            x: spinner.width / 2 + Math.cos(angle) * orbit - width / 2
            y: spinner.height / 2 + Math.sin(angle) * orbit - height / 2
        }
    }

    RotationAnimator on rotation {
        from: 0
        to: 360
        duration: 1000
        loops: Animation.Infinite
        running: spinner.running && spinner.visible
    }
}
