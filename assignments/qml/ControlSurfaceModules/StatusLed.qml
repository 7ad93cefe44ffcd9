import QtQuick 2.12
import veyAssignments 1.0

// A single-colour LED whose level (127 lit, 1 dim, 0 off) the including module binds to its
// rule; it is sent at completion and whenever the level changes, never for a re-evaluation
// that gives the same level.
OutputAssignment {
    property int channel
    property int note
    property int ledValue: 0
    // Sent as a plain note-on instead of through the device script.
    property bool viaMidi: false
    properties: ({ 'ledValue': '' })

    function send() {
        if (viaMidi)
            Midi.sendNoteOn(channel, note, ledValue)
        else if (device && device.sendSimpleColor)
            device.sendSimpleColor(channel, note, ledValue)
    }
}
