import QtQuick 2.12
import ".."

// How far something with a known end has come, from 0 to 1: a ring that closes clockwise
// from the top, with an optional text in its middle.
Item {
    id: ring

    property real progress: 0
    property color color: ids.selection
    property color trackColor: ids.button
    property real lineWidth: 8
    property alias text: label.text

    Identifiers { id: ids }

    width: 96
    height: 96

    onProgressChanged: canvas.requestPaint()
    onColorChanged: canvas.requestPaint()
    onTrackColorChanged: canvas.requestPaint()

    Canvas {
        id: canvas
        anchors.fill: parent
        onAvailableChanged: if (available) requestPaint()
        onWidthChanged: requestPaint()
        onHeightChanged: requestPaint()
        onPaint: {
            var context = getContext("2d")
            var radius = Math.min(width, height) / 2 - ring.lineWidth / 2
            var fraction = Math.max(0, Math.min(1, ring.progress))
            context.reset()
            context.lineWidth = ring.lineWidth
            context.strokeStyle = ring.trackColor
            context.beginPath()
            context.arc(width / 2, height / 2, radius, 0, 2 * Math.PI)
            context.stroke()
            if (fraction <= 0)
                return
            context.strokeStyle = ring.color
            context.beginPath()
            context.arc(width / 2, height / 2, radius, -Math.PI / 2, -Math.PI / 2 + fraction * 2 * Math.PI)
            context.stroke()
        }
    }
    Text {
        id: label
        anchors.centerIn: parent
        color: ids.text
        font.pixelSize: ring.height / 4
        font.bold: true
    }
}
