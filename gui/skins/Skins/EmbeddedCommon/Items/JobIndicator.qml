import QtQuick 2.12
import ".."
import "../../Common/StateNodes" as State

// Turns while the library analyses tracks in the background; hidden otherwise.
Text {
    id: indicator

    readonly property bool running: analysing.on

    Identifiers { id: ids }
    State.QmlStateNode { id: analysing; path: "/Client/Librarian/Analyzer/AnalysisIsRunning" }

    visible: running
    color: ids.selection
    font.pixelSize: 28
    text: "◐"

    // Only while it is seen: hidden with its view, it would still ask for a frame every vsync.
    RotationAnimation on rotation {
        running: indicator.running && indicator.visible
        from: 0
        to: 360
        duration: 1200
        loops: Animation.Infinite
    }
}
