import QtQuick 2.12
import InputAssignment 0.1
import "Props.js" as Props

// With a loop running, the In and Out buttons enter and swap the loop-in and loop-out edit
// modes in which the jog wheel moves the loop points.
Item {
    id: module
    objectName: "Manual Loop Module " + deckConfig.name
    property int inNote
    property int outNote

    Repeater {
        model: [{ button: "In", note: module.inNote, own: "pLoopInEdit", other: "pLoopOutEdit" },
                { button: "Out", note: module.outNote, own: "pLoopOutEdit", other: "pLoopInEdit" }]
        delegate: Item {
            id: button
            property bool pressed: false
            readonly property var pOwnEdit: deckConfig[modelData.own]
            readonly property var pOtherEdit: deckConfig[modelData.other]

            ValueNoteAssignment {
                objectName: "Loop " + modelData.button + " Deck" + deckConfig.name
                channel: deckConfig.midiChannel
                note: modelData.note
                enabled: deckConfig.inDJMode && deckConfig.loopEditable && !globalConfig.shift
                output: QtObject {
                    function setValue(channel, value, assignmentEnabled, timestamp) {
                        if (!assignmentEnabled || value <= 0)
                            return
                        if (!deckConfig.loopEnabled) {
                            Props.setState(Tessel.getProperty(deckConfig.activeDeckTrackPath + "Loop"
                                                              + modelData.button), true)
                        } else if (Props.state(button.pOtherEdit)) {
                            Props.setState(button.pOtherEdit, false)
                            Props.setState(button.pOwnEdit, true)
                        } else {
                            Props.invert(button.pOwnEdit)
                        }
                    }
                }
            }
            Action {
                objectName: "Loop " + modelData.button + " Deck" + deckConfig.name + " Local"
                channel: deckConfig.midiChannel
                note: modelData.note
                hold: true
                target: LocalTarget { targetObject: button; targetProperty: "pressed" }
            }
            StatusLed {
                objectName: "Loop " + modelData.button + " LED Deck" + deckConfig.name
                channel: deckConfig.midiChannel
                note: modelData.note
                ledValue: !(deckConfig.inDJMode && deckConfig.loopEditable) ? 0
                          : button.pressed ? 127
                          : deckConfig.loopEnabled && !Props.state(button.pOtherEdit)
                            ? (deckConfig.tempoSyncedFlashState ? 127 : 0) : 1
            }
        }
    }
}
