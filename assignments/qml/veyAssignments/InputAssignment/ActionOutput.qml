import QtQuick 2.0

// Presses, holds and toggles the target's value object.
QtObject {
    readonly property QtObject force: QtObject {
        readonly property int auto: 0
        readonly property int action: 1
        readonly property int hold: 2
        readonly property int twoState: 3
    }
    property var target: null
    property int behaviour: 0
    property bool alwaysTrigger: false
    property bool debug: false
    property var held: []
    property string lastHeldPath

    function setValue(channel, value, assignmentEnabled, timestamp) {
        var object = target ? target.get(channel, value) : null
        if (!object || object.editable === false)
            return
        if (value < 0.01 && lastHeldPath !== "") {
            var last = Tessel.getProperty(lastHeldPath)
            if (last && last.translator)
                last.translator.value = 0.0
        }
        var type = object.valueType
        if (behaviour === force.hold || (behaviour === force.auto && (type === "HoldAction" || type === "IntegerValue"))) {
            var index = held.indexOf(object)
            if (!assignmentEnabled && index < 0)
                return
            if (value < 0.01) {
                if (index >= 0)
                    held.splice(index, 1)
            } else {
                if (index < 0)
                    held.push(object)
                if (target.getPropertyPath)
                    lastHeldPath = target.getPropertyPath(channel)
            }
            object.value = value
            return
        }
        if (!assignmentEnabled)
            return
        if (behaviour === force.twoState || (behaviour === force.auto && type === "TwoStateValue")) {
            if (value > 0 || alwaysTrigger) {
                if (object.state !== undefined)
                    object.state = !object.state
                else
                    object.value = object.value > 0.0 ? 0.0 : 1.0
            }
        } else if (behaviour === force.action || (behaviour === force.auto && type === "Action")) {
            if (value > 0 || alwaysTrigger) {
                if (object.state !== undefined)
                    object.state = true
                else
                    object.value = 1.0
            }
        }
    }
}
