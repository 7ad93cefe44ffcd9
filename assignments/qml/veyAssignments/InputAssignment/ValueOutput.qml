import QtQuick 2.0

// Writes incoming values to the target's value object, with soft takeover per device load.
QtObject {
    property bool centerValue: false
    property bool useSoftTakeover: true
    property var target: null
    property int deferredUpdateInterval: 0
    property bool debug: false
    property bool sendSoftWhenDisabled: false

    property int targetSoftId: 0
    readonly property int takeoverType: _deviceSoftId_ * 1000 + targetSoftId + 2
    property var previousObject: null
    property var pending: null
    property var lastTimerValue: undefined

    property Timer timer: Timer {
        interval: deferredUpdateInterval
        repeat: false
        onTriggered: {
            if (pending && pending.value !== lastTimerValue) {
                lastTimerValue = pending.value
                send(pending.channel, pending.value, pending.enabled)
            }
        }
    }

    function initialising() { return device && device.isInitializing === true }

    function setValue(channel, value, assignmentEnabled, timestamp) {
        if (!assignmentEnabled && !sendSoftWhenDisabled)
            return
        if (deferredUpdateInterval !== 0 && !initialising()) {
            var object = target ? target.get(channel, value) : null
            if (object && (!useSoftTakeover || (object.lastTakeOverType && object.lastTakeOverType() === takeoverType))) {
                pending = { channel: channel, value: value, enabled: assignmentEnabled }
                timer.restart()
                return
            }
        }
        send(channel, value, assignmentEnabled)
    }

    function send(channel, value, assignmentEnabled) {
        if (centerValue && Math.round(value * 127) === 63)
            value = 0.5
        var object = target ? target.get(channel, value) : null
        if (!object)
            return
        if (object.editable !== false) {
            if (object.setValue) {
                if (object !== previousObject) {
                    previousObject = object
                    targetSoftId = (targetSoftId + 1) % 101
                }
                if (!assignmentEnabled)
                    object.setSoftValue(value)
                else if (useSoftTakeover && !initialising())
                    object.setValue(value, takeoverType, 0)
                else
                    object.setValue(value, 1, 0)
            } else if (object.normalizes !== false) {
                object.value = value
            } else {
                object.unnormalized = value
            }
        } else if (object.setValue) {
            object.setSoftValue(value)
        }
    }
}
