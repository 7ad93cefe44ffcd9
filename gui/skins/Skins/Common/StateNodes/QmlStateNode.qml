import QtQml 2.12

// One state property as the skin sees it: its text, its on/off state and its writers. The
// property may get its translator later (the engine makes it after the skin loaded); every
// binding follows then.
QtObject {
    id: node

    property string path
    readonly property var stateProperty: path.length > 0 ? Tessel.getProperty(path) : null
    readonly property var translator: stateProperty ? stateProperty.translator : null
    readonly property bool available: translator !== null && translator !== undefined
    readonly property string text: available && translator.string !== undefined ? translator.string : ""
    readonly property bool on: available && translator.state !== undefined ? translator.state : false
    readonly property int index: available && translator.index !== undefined ? translator.index : -1
    readonly property var entries: available && translator.entries !== undefined ? translator.entries : []
    // Whether the engine takes a write now (a control it has switched off reads false).
    readonly property bool editable: available && (typeof translator.editable === "boolean" ? translator.editable : true)
    // A number's value as the translator gives it (normalised for faders), and its display value.
    readonly property real value: available && typeof translator.value === "number" ? translator.value : 0
    readonly property real unnormalized: available && typeof translator.unnormalized === "number" ? translator.unnormalized : 0
    readonly property color color: available && translator.color !== undefined ? translator.color : "transparent"

    function set(state) {
        if (available)
            translator.state = state
    }
    function toggle() {
        set(!on)
    }
    function select(i) {
        if (available)
            translator.index = i
    }
    function setValue(v) {
        if (available)
            translator.value = v
    }
    // A number as the engine counts it (a type's number, a velocity), not normalised.
    function setUnnormalized(v) {
        if (available)
            translator.unnormalized = v
    }
    // One step of a relative control (an encoder's click): up or down.
    function step(up) {
        if (!available || typeof translator.incValue !== "function")
            return
        if (up)
            translator.incValue(1, 1)
        else
            translator.decValue(1, 1)
    }
    // A trigger pulses; anything else is switched on and left for its owner to reset.
    function trigger() {
        if (!available)
            return
        if (typeof translator.trigger === "function")
            translator.trigger()
        else
            translator.state = true
    }
    // Back to the property's own default, as its translator knows it.
    function reset() {
        if (available && typeof translator.setValueToDefault === "function")
            translator.setValueToDefault()
    }
}
