import QtQuick 2.12
import InputAssignment 0.1
import "Props.js" as Props

// Plain presses nudge and shifted presses change the speed range; a "PitchBendAction" other
// than "Pitch Bend" swaps the two.
Item {
    id: module
    objectName: "Pitch Bend Module " + deckConfig.name
    property int minusNote
    property int plusNote

    Repeater {
        model: [{ sign: "-", note: module.minusNote, direction: "Backward" },
                { sign: "+", note: module.plusNote, direction: "Forward" }]
        delegate: Item {
            Action {
                objectName: "Pitch Bend " + modelData.sign + " Deck" + deckConfig.name
                channel: deckConfig.midiChannel
                note: modelData.note
                enabled: deckConfig.inDJMode && globalConfig.pitchBendActionIsNormal !== globalConfig.shift
                path: deckConfig.activeDeckTrackPath + "Nudge" + modelData.direction
            }
            ValueNoteAssignment {
                objectName: "Range " + modelData.sign + " Deck" + deckConfig.name
                channel: deckConfig.midiChannel
                note: modelData.note
                enabled: deckConfig.inDJMode && globalConfig.pitchBendActionIsNormal === globalConfig.shift
                output: IncDecValueOutput {
                    changeAmount: 1
                    increaseValue: modelData.sign === "+"
                    roundRobin: false
                    target: PropertyTarget { path: deckConfig.activeDeckPath + "SpeedRange" }
                }
            }
            PressedLed {
                objectName: "Pitch Bend " + modelData.sign + " LED Deck" + deckConfig.name
                channel: deckConfig.midiChannel
                note: modelData.note
                enabled: deckConfig.inDJMode
            }
        }
    }
}
