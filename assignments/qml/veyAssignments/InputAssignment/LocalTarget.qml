import QtQuick 2.0
import QtQml 2.14

// A target inside the script: a binder whose value a binding copies to a script property.
Item {
    property var targetObject: null
    property string targetProperty

    property QtObject binder: QtObject {
        property real value: 0.0
        property bool state: false
        onStateChanged: value = state ? 1.0 : 0.0
        function setValue(v, takeOverType, changeType) { value = v }
        function clamp(v, min, max) { return Math.min(max, Math.max(min, v)) }
        function incValue(diff, max, min, roundRobin) {
            var v = value + diff
            if (roundRobin && v > max)
                v = min
            value = clamp(v, min, max)
        }
        function decValue(diff, min, max, roundRobin) {
            var v = value - diff
            if (roundRobin && v < min)
                v = max
            value = clamp(v, min, max)
        }
    }

    property Binding binding: Binding {
        target: targetObject
        property: targetProperty
        value: binder.value
        when: targetObject !== null && targetProperty !== ""
        // Let go without putting an old value back: another binding may own the property now.
        restoreMode: Binding.RestoreNone
    }

    function get(channel, value) { return binder }
}
