import QtQuick 2.12
import InputAssignment 0.1
import "Props.js" as Props

// A hold enters or leaves beat-grid edit (with shift: cue edit), a short press leaves both
// edits, and a short shifted press resets the tempo. The grid shift comes as two buttons or as
// an encoder.
Item {
    id: module
    objectName: "Beat Grid Module " + deckConfig.name
    property int editGridNote
    property int leftNote: -1
    property int rightNote: -1
    property int encoderCC: -1
    readonly property string suffix: deckConfig.name !== "" ? " " + deckConfig.name : ""
    readonly property bool anyEdit: deckConfig.gridEdit || deckConfig.showCueEdit
    property bool wasHeld: false

    function holdAction() {
        if (!deckConfig.songLoaded)
            return
        if (globalConfig.shift) {
            Props.invert(deckConfig.pShowCueEdit)
            Props.setState(deckConfig.pGridEdit, false)
        } else {
            Props.invert(deckConfig.pGridEdit)
            Props.setState(deckConfig.pShowCueEdit, false)
        }
    }
    function normalAction() {
        holdTimer.stop()
        Props.setState(deckConfig.pGridEdit, false)
        Props.setState(deckConfig.pShowCueEdit, false)
        if (deckConfig.inDJMode && globalConfig.shift && !globalConfig.showBrowseView
                && !deckConfig.showCueEdit && !globalConfig.areDialogsOpen)
            Props.setState(Tessel.getProperty(deckConfig.activeDeckTrackPath + "ResetTempo"), true)
    }
    Timer {
        id: holdTimer
        interval: globalConfig.holdTimeInterval
        repeat: false
        onTriggered: {
            module.wasHeld = true
            module.holdAction()
        }
    }
    ValueNoteAssignment {
        objectName: "Edit Grid" + module.suffix
        channel: deckConfig.midiChannel
        note: module.editGridNote
        enabled: deckConfig.inDJMode && !globalConfig.showBrowseView
        output: QtObject {
            function setValue(channel, value, assignmentEnabled, timestamp) {
                if (!assignmentEnabled)
                    return
                if (value > 0 && !globalConfig.areDialogsOpen) {
                    module.wasHeld = false
                    holdTimer.restart()
                } else if (!module.wasHeld) {
                    module.normalAction()
                }
            }
        }
    }
    StatusLed {
        objectName: "Edit Grid LED" + module.suffix
        channel: deckConfig.midiChannel
        note: module.editGridNote
        ledValue: !deckConfig.inDJMode ? 0 : module.anyEdit ? (deckConfig.tempoSyncedFlashState ? 127 : 0) : 1
    }
    Loader {
        active: module.leftNote !== -1 && module.rightNote !== -1 && module.encoderCC === -1
        sourceComponent: Item {
            Repeater {
                model: [{ direction: "Left", note: module.leftNote, shiftAction: "Halve", alternative: "Backward" },
                        { direction: "Right", note: module.rightNote, shiftAction: "Double", alternative: "Forward" }]
                delegate: Item {
                    Action {
                        objectName: "Grid Shift " + modelData.direction + module.suffix
                        channel: deckConfig.midiChannel
                        note: modelData.note
                        enabled: deckConfig.inDJMode
                        path: deckConfig.gridEdit
                              ? deckConfig.activeDeckTrackPath + (globalConfig.shift ? modelData.shiftAction + "Tempo"
                                                                                   : "OffsetPhase" + modelData.alternative)
                              : deckConfig.showCueEdit && !globalConfig.shift
                                ? deckConfig.activeDeckTrackPath + "ShiftAllCues" + modelData.direction : ""
                    }
                    PressedLed {
                        objectName: "Grid Shift " + modelData.direction + " LED" + module.suffix
                        channel: deckConfig.midiChannel
                        note: modelData.note
                        enabled: deckConfig.inDJMode && module.anyEdit
                        sendDisabledAtCompletion: false
                    }
                }
            }
        }
    }
    Loader {
        active: module.leftNote === -1 && module.rightNote === -1 && module.encoderCC !== -1
        sourceComponent: ValueCCAssignment {
            objectName: "Grid Shift Left/Right & Grid Halve/Double Tempo"
            channel: deckConfig.midiChannel
            cc: module.encoderCC
            enabled: deckConfig.gridEdit && !globalConfig.showBrowseView
            output: QtObject {
                function setValue(channel, value, assignmentEnabled, timestamp) {
                    if (!assignmentEnabled)
                        return
                    var name = value >= 0.5 ? (globalConfig.shift ? "HalveTempo" : "OffsetPhaseBackward")
                                            : (globalConfig.shift ? "DoubleTempo" : "OffsetPhaseForward")
                    Props.setState(Tessel.getProperty(deckConfig.activeDeckTrackPath + name), true)
                }
            }
        }
    }
}
