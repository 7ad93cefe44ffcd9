import QtQuick 2.0

// Adds changeAmount to the target's value on each press, repeating while held with autoRepeat.
Item {
    property var target: null
    property real changeAmount: 0.1
    property real minimumValue: 0.0
    property real maximumValue: 1.0
    property bool roundRobin: false
    property bool autoRepeat: false
    property int autoRepeatWaitTimeInMS: 200
    property int lastChannel: 0

    property Timer repeater: Timer {
        interval: autoRepeatWaitTimeInMS
        repeat: true
        onTriggered: changeValue(lastChannel)
    }

    function changeValue(channel) {
        var object = target ? target.get(channel, 1.0) : null
        if (!object)
            return
        var result = object.value + changeAmount
        if (roundRobin && result > maximumValue)
            result = minimumValue
        else if (roundRobin && result < minimumValue)
            result = maximumValue
        if (result >= minimumValue && result <= maximumValue)
            object.value = result
    }

    function setValue(channel, value) {
        lastChannel = channel
        if (value > 0) {
            changeValue(channel)
            if (autoRepeat)
                repeater.restart()
        } else if (autoRepeat) {
            repeater.stop()
        }
    }
}
