import QtQuick 2.0

// Steps the target up or down through its own incValue/decValue, repeating while held.
Item {
    property var target: null
    property real changeAmount: 0.1
    property bool increaseValue: true
    property bool roundRobin: false
    property real minimum: 0.0
    property real maximum: 1.0
    property bool autoRepeat: false
    property int autoRepeatWaitTimeInMS: 200
    property int lastChannel: 0

    property Timer repeater: Timer {
        interval: autoRepeatWaitTimeInMS
        repeat: true
        onTriggered: change(lastChannel)
    }

    function change(channel) {
        var object = target ? target.get(channel, 1.0) : null
        if (!object)
            return
        if (increaseValue)
            object.incValue(changeAmount, maximum, minimum, roundRobin, false)
        else
            object.decValue(changeAmount, minimum, maximum, roundRobin, false)
    }

    function setValue(channel, value, assignmentEnabled, timestamp) {
        if (!assignmentEnabled)
            return
        lastChannel = channel
        if (value > 0) {
            change(channel)
            if (autoRepeat)
                repeater.restart()
        } else if (autoRepeat) {
            repeater.stop()
        }
    }
}
