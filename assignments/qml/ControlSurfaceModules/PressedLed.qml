import QtQuick 2.12
import InputAssignment 0.1

// An LED on a button's own note that lights while the button is held, dims when it is
// released and goes dark while the assignment is disabled.
ValueNoteAssignment {
    id: led
    initialValue: 0
    resendValueOnEnabledChanged: true
    // Whether the level is sent at completion also while disabled.
    property bool sendDisabledAtCompletion: true

    function level(value, on) { return on ? (value !== 0 ? 127 : 1) : 0 }
    output: QtObject {
        function setValue(channel, value, assignmentEnabled, timestamp) {
            if (device && device.sendSimpleColor)
                device.sendSimpleColor(led.channel, led.note, led.level(value, assignmentEnabled))
        }
    }
    Component.onCompleted: {
        if (enabled || sendDisabledAtCompletion)
            output.setValue(channel, initialValue, enabled, 0)
    }
}
