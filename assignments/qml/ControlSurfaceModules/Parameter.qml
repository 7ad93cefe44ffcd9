import QtQuick 2.12
import InputAssignment 0.1
import "Props.js" as Props

// Halve and double: of the slices in a slicer pad mode, else of the running loop (moving it
// under shift); without either the press does nothing.
Item {
    id: module
    objectName: "Parameter Module " + deckConfig.name
    property int leftNote
    property int rightNote

    Repeater {
        model: [{ action: "Halve", note: module.leftNote, direction: "Left" },
                { action: "Double", note: module.rightNote, direction: "Right" }]
        delegate: Item {
            ValueNoteAssignment {
                objectName: "Parameter " + modelData.direction + " Deck" + deckConfig.name
                channel: deckConfig.midiChannel
                note: modelData.note
                enabled: deckConfig.inDJMode
                output: QtObject {
                    function setValue(channel, value, assignmentEnabled, timestamp) {
                        if (!assignmentEnabled || value <= 0)
                            return
                        var track = deckConfig.activeDeckTrackPath
                        if (deckConfig.padsModeIsSlicer)
                            Props.setState(Tessel.getProperty(track + "Slicer/" + modelData.action), true)
                        else if (deckConfig.loopEnabled && globalConfig.shift)
                            Props.setState(Tessel.getProperty(track + "ShiftLoop" + modelData.direction), true)
                        else if (deckConfig.loopEnabled)
                            Props.setState(Tessel.getProperty(track + modelData.action + "Loop"), true)
                    }
                }
            }
            PressedLed {
                objectName: "Parameter " + modelData.direction + " LED Deck" + deckConfig.name
                channel: deckConfig.midiChannel
                note: modelData.note
                enabled: deckConfig.inDJMode
            }
        }
    }
}
