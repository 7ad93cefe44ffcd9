import QtQuick 2.0

InputAssignment {
    objectName: "CC Assignment"
    type: doublePrecision ? midiMessageType.ccDouble : midiMessageType.ccSingle
    property bool doublePrecision: false
    // 0 to 127: one controller (the most significant with doublePrecision); -1: every one.
    property int cc: -2
    property int lsbcc: -2
    function onCC(channel, value, timestamp) {}
}
