import QtQuick 2.12
import InputAssignment 0.1
import "Props.js" as Props

// The shift button of a deck section: the device's shift is on exactly while it is held.
Item {
    id: module
    objectName: "Shift Module " + deckConfig.name
    property int note

    Action {
        objectName: "Shift " + deckConfig.name
        channel: deckConfig.midiChannel
        note: module.note
        hold: true
        target: device ? device.shiftTarget : null
    }
    StatusLed {
        objectName: "Shift LED " + deckConfig.name
        channel: deckConfig.midiChannel
        note: module.note
        ledValue: globalConfig.shift ? 127 : 1
    }
}
