import QtQuick 2.12
import ".."

// The frame times on screen: time between frames, the time a frame takes to render and the
// frame rate. Without "-renderInfo" it says how to get them.
MilkGlassPane {
    id: times

    readonly property bool active: timer.active

    FrameTimer { id: timer }
    Identifiers { id: ids }

    width: label.implicitWidth + 24
    height: label.implicitHeight + 16

    Text {
        id: label
        objectName: times.objectName.length > 0 ? times.objectName + "Text" : ""
        anchors.centerIn: parent
        color: ids.text
        font.pixelSize: 14
        font.family: "monospace"
        text: !timer.active ? qsTr("Start the player with -renderInfo to see the frame times.")
                            : timer.frameToFrameMs <= 0 ? qsTr("Measuring\u2026")
                            : qsTr("%1 ms between frames, %2 ms to render, %3 fps")
                              .arg(timer.frameToFrameMs.toFixed(1)).arg(timer.renderMs.toFixed(1))
                              .arg(timer.framesPerSecond.toFixed(0))
    }
}
