import QtQuick 2.0
import veyAssignments 1.0

// Sends a control's colour through the device object: flashing, pressed, on or off.
OutputAssignment {
    property int channel
    property int idx
    property bool enabled: true
    property bool usePressed: false
    property bool listenToEditable: false
    property bool listenToFlash: false
    property color pressedColor: "white"
    property color offColor: "black"
    property color onColor: "white"
    property color flashToColor: "white"
    property var pColor: null
    property var pAction: null
    property var pState: null
    property var pPressed: pAction
    property var pEditable: pAction
    property var pFlashState: null
    property bool debug: false

    function translatorOf(handle) { return handle && handle.translator ? handle.translator : null }

    readonly property color outputColor: {
        if (!enabled)
            return "transparent"
        var flash = translatorOf(pFlashState)
        if (listenToFlash && flash && flash.value > 0.5)
            return flashToColor
        var pressed = translatorOf(pPressed)
        if (usePressed && pressed && pressed.state)
            return pressedColor
        var editable = translatorOf(pEditable)
        var isEditable = !listenToEditable || (editable ? editable.editable : false)
        var state = translatorOf(pState)
        var active = state ? state.state : true
        if (isEditable && active) {
            var colour = translatorOf(pColor)
            return colour && colour.color !== undefined ? colour.color : onColor
        }
        return offColor
    }

    onOutputColorChanged: {
        if (enabled && device && device.sendColor)
            device.sendColor(channel, idx, outputColor)
    }

    function send() {}
}
