import QtQuick 2.0
import veyAssignments 1.0

// Sends a state property's value to the controller as a control change or a note-on.
OutputAssignment {
    property string path
    property int channel
    property int midiIndex
    property int messageType
    property bool invert: false
    property int minimum: 0
    property int maximum: 127
    property bool enabled: true
    readonly property QtObject type: QtObject {
        readonly property int note: 0
        readonly property int cc: 1
    }
    properties: ({ prop: path, invert: "", minimum: "", maximum: "", enabled: "" })

    function send() {
        if (!enabled || !propertyData || !propertyData.prop)
            return
        var v = propertyData.prop.value
        if (invert)
            v = 1.0 - v
        var midiValue = Math.round((maximum - minimum) * v + minimum)
        var sender = device && (messageType === 1 ? device.sendControlChange : device.sendNoteOn) ? device : Midi
        if (messageType === 1)
            sender.sendControlChange(channel, midiIndex, midiValue)
        else
            sender.sendNoteOn(channel, midiIndex, midiValue)
    }
}
