import QtQuick 2.12
import StateMap 1.0

// The root of an embedded skin: the screen, and the "/Qml" node under which the skin's own
// state properties live (the control focus that the library and the controller scripts read).
StateNode {
    id: main

    objectName: "embeddedMain"
    nodeId: "Qml"
    stateMap: Tessel.stateMap()
    width: 1280
    height: 800
}
