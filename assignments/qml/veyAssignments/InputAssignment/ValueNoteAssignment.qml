import QtQuick 2.0

NoteAssignment {
    id: assignment
    objectName: "Value Note Assignment"
    property var valueTransform: null
    property var output: null
    property bool enabled: true
    property bool resendValueOnEnabledChanged: false
    property real initialValue: -1.0
    property var lastValue: []

    Component.onCompleted: {
        var values = []
        for (var i = 0; i < 16; ++i)
            values.push(initialValue)
        lastValue = values
    }

    function deliver(channel, velocity, timestamp) {
        var value = valueTransform ? valueTransform.transformValue(velocity) : velocity
        if (output)
            output.setValue(channel, value, enabled, timestamp)
    }

    function onNote(channel, velocity, timestamp) {
        lastValue[channel] = velocity
        deliver(channel, velocity, timestamp)
    }

    onEnabledChanged: {
        if (!resendValueOnEnabledChanged || lastValue.length === 0)
            return
        for (var c = 0; c < 16; ++c) {
            if ((channel === -1 || c === channel) && lastValue[c] >= 0.0)
                deliver(c, lastValue[c])
        }
    }
}
