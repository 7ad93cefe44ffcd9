import QtQuick 2.0

// Turns jog wheel messages into relative moves of the target (types A to D).
QtObject {
    property var target: null
    property int type: 0
    property real jogSensitivity: 1.0
    property real jogAcceleration: 1.0
    property bool invert: false
    property real rangeMin: 0.0
    property real rangeMax: 1.0
    property bool hasFineCC: false
    property bool roundRobin: true
    property real oldJogValue: -1
    readonly property real smallestJogStep: type <= 1 ? 1 / 63 : (hasFineCC ? 1 / 16384 : 1 / 128)

    function setValue(channel, value, assignmentEnabled, timestamp) {
        if (!assignmentEnabled) {
            oldJogValue = -1
            return
        }
        var decrease = false
        var amount = 0
        var step = jogSensitivity * smallestJogStep
        if (type === 0 || type === 3) {
            var v = value * 127
            decrease = v >= 64
            if (decrease)
                v = 128 - v
            amount = jogSensitivity * v / 63
        } else if (type === 1) {
            decrease = value >= 0.5
            if (decrease)
                value = value - 0.5
            var raw = (decrease ? -1 : 1) * jogSensitivity * value * 2
            amount = step + jogAcceleration * (raw - step)
        } else if (type === 2) {
            if (oldJogValue >= 0) {
                var diff = 100 * (value - oldJogValue)
                if (diff > 50)
                    diff -= 100
                else if (diff < -50)
                    diff += 100
                decrease = diff < 0
                var rawC = (decrease ? -1 : 1) * jogSensitivity * diff
                amount = step + jogAcceleration * (rawC - step)
            }
            oldJogValue = value
        } else {
            console.warn("Incorrect output type.")
        }
        var object = target ? target.get(channel, value) : null
        if (!object || object.editable === false)
            return
        if (invert === decrease)
            object.incValue(amount, rangeMax, rangeMin, roundRobin, false, timestamp)
        else
            object.decValue(amount, rangeMin, rangeMax, roundRobin, false, timestamp)
    }
}
