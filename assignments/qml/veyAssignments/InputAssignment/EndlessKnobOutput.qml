import QtQuick 2.0

// Relative knob: fast turning doubles the step up to biggestIncrement; it decays every 150 ms.
QtObject {
    property var target: null
    property bool unnormalized: false
    property real smallestIncrement: 0.01
    property real biggestIncrement: 1.0
    property real rangeMin: 0.0
    property real rangeMax: 1.0
    property bool roundRobin: false
    property real changeAmount: smallestIncrement

    property Timer decay: Timer {
        interval: 150
        repeat: true
        running: true
        onTriggered: changeAmount = changeAmount > smallestIncrement ? changeAmount / 2 : smallestIncrement
    }

    function setValue(channel, value, assignmentEnabled, timestamp) {
        if (!assignmentEnabled)
            return
        var object = target ? target.get(channel, value) : null
        if (!object || object.editable === false)
            return
        if (value <= 0.5)
            object.incValue(changeAmount, rangeMax, rangeMin, roundRobin, unnormalized, timestamp)
        else
            object.decValue(changeAmount, rangeMin, rangeMax, roundRobin, unnormalized, timestamp)
        if (changeAmount * 2 < biggestIncrement)
            changeAmount = changeAmount * 2
    }
}
