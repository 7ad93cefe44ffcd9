import QtQuick 2.0

QtObject {
    property var target: null
    property bool unnormalized: false
    property real valueToSet: 0.0
    property real minimumValue: 0.0

    function setValue(channel, value, assignmentEnabled, timestamp) {
        if (!assignmentEnabled || value < minimumValue)
            return
        var object = target ? target.get(channel, value) : null
        if (!object || object.editable === false)
            return
        if (unnormalized)
            object.unnormalized = valueToSet
        else if (object.setValue)
            object.setValue(valueToSet, 1, 0)
        else
            object.value = valueToSet
    }
}
