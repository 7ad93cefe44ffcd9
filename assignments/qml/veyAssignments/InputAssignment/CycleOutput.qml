import QtQuick 2.0

// Steps the target through a list of values on each press.
QtObject {
    property var target: null
    property var valueList: [0.0, 1.0]
    property bool valueListIsUnnormalized: false
    property int currentIdx: 0

    function setValue(channel, value, assignmentEnabled, timestamp) {
        if (!assignmentEnabled)
            return
        var object = target ? target.get(channel, value) : null
        if (!object || object.editable === false)
            return
        var current = valueListIsUnnormalized ? object.unnormalized : object.value
        if (current !== valueList[currentIdx]) {
            var found = valueList.indexOf(current)
            currentIdx = found < 0 ? valueList.length : found
        }
        if (value > 0.5)
            currentIdx += 1
        if (currentIdx >= valueList.length)
            currentIdx = 0
        if (valueListIsUnnormalized)
            object.unnormalized = valueList[currentIdx]
        else
            object.value = valueList[currentIdx]
    }
}
