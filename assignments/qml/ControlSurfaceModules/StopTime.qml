import QtQuick 2.12
import InputAssignment 0.1
import "Props.js" as Props

// The ramp-down time of the stop, on a knob the script gives by its cc.
ValueCCAssignment {
    objectName: "Stop Time Deck" + deckConfig.name
    channel: deckConfig.midiChannel
    output: ValueOutput { target: PropertyTarget { path: "/Client/Preferences/RampDownTime" } }
}
