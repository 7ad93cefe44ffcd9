import QtQuick 2.0

InputAssignment {
    objectName: "NoteAssignment"
    type: midiMessageType.note
    // 0 to 127: one note; -1: every note.
    property int note: -2
    function onNote(channel, value, timestamp) {}
}
