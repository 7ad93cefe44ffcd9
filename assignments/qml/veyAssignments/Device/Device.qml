import QtQuick 2.0
import QtQml 2.14
import InputAssignment 0.1

// Base of a controller's device script: shift handling, controls and layers.
Item {
    id: device
    property bool useGlobalShift: false
    property var shiftTarget: useGlobalShift ? globalShift : localShift
    property PropertyTarget globalShift: PropertyTarget { path: "/Client/Shift" }
    property int shift: 0
    // Whichever shift is chosen drives shift; the other one's changes are not seen.
    property LocalTarget localShift: LocalTarget {
        targetObject: device.useGlobalShift ? null : device
        targetProperty: "shift"
    }
    property Binding globalShiftBinding: Binding {
        target: device
        property: "shift"
        when: device.useGlobalShift
        restoreMode: Binding.RestoreNone
        value: globalShift.prop && globalShift.prop.translator ? globalShift.prop.translator.value : 0
    }
    property list<Control> controls
    property string layerPath: devicePath + "/Device/Layers"
    property var pLayers: Tessel.getProperty(layerPath)
    property int numberOfLayers: 0
    property bool quitRequested: false

    function currentShift() {
        var value = shiftTarget ? shiftTarget.get(0, 0) : null
        return value ? value.value : 0
    }

    onNumberOfLayersChanged: {
        if (!pLayers)
            return
        var entries = []
        for (var i = 0; i < numberOfLayers; ++i)
            entries.push("0")
        pLayers.translator.entries = entries
    }

    function setLayer(layer, value) {
        if (!pLayers)
            return
        var entries = pLayers.translator.entries
        entries[layer] = value
        pLayers.translator.entries = entries
    }

    // The quit reason of the test application.
    function quitToTestApp() {
        if (quitRequested)
            return
        quitRequested = true
        Tessel.quit(5, true)
    }
}
