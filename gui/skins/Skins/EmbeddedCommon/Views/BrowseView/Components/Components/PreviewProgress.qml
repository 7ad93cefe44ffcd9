import QtQuick 2.12

// The line under the row being previewed. The preview reports no position, so the line runs
// on its own while the preview plays rather than showing how far it has come.
Item {
    id: progress

    property bool active: false
    property color color: "#00a8b1"

    height: 3
    visible: active
    clip: true

    Rectangle {
        anchors.fill: parent
        color: progress.color
        opacity: 0.3
    }
    Rectangle {
        id: runner
        width: progress.width / 4
        height: parent.height
        color: progress.color
        NumberAnimation on x {
            // Not behind another view: a hidden item's animation still costs a frame a vsync.
            running: progress.active && progress.visible
            loops: Animation.Infinite
            from: -runner.width
            to: progress.width
            duration: 1600
        }
    }
}
