import QtQuick 2.0

// What the assignment root reads of every input assignment.
Item {
    objectName: "InputAssignmentBase"
    readonly property QtObject midiMessageType: QtObject {
        readonly property int note: 1
        readonly property int ccSingle: 2
        readonly property int ccDouble: 6
    }
    // true: values from 0.0 to 1.0; false: raw MIDI values.
    property bool normalizeValue: true
    // 0 to 15: one channel; -1: every channel.
    property int channel: -2
    property int type: -1
    property bool isSimpleAssignment: false
}
