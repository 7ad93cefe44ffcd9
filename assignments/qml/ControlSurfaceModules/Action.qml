import QtQuick 2.12
import InputAssignment 0.1

// A button acting on one state property: the property's own kind decides between hold,
// toggle and trigger, unless hold is asked for. An empty path makes the press do nothing.
ValueNoteAssignment {
    id: action
    property string path
    property bool hold: false
    property PropertyTarget pathTarget: PropertyTarget { path: action.path }
    // Another target (the device's shift) in place of the path's property.
    property var target: pathTarget
    output: ActionOutput {
        behaviour: action.hold ? force.hold : force.auto
        target: action.target
    }
}
