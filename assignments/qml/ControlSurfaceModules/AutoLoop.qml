import QtQuick 2.12
import InputAssignment 0.1
import "Props.js" as Props

Item {
    id: module
    objectName: "Auto Loop Module " + deckConfig.name
    property int encoderPushNote
    property int encoderTurnCC
    property bool hasLed: false
    property bool encoderPressed: false

    ValueNoteAssignment {
        objectName: "Auto Loop Push " + deckConfig.name
        channel: deckConfig.midiChannel
        note: module.encoderPushNote
        enabled: deckConfig.inDJMode && deckConfig.loopEditable && !globalConfig.shift
        output: QtObject {
            function setValue(channel, value, assignmentEnabled, timestamp) {
                if (!assignmentEnabled || value <= 0)
                    return
                Props.setState(Tessel.getProperty(deckConfig.activeDeckTrackPath + "AutoLoopEnable"), true)
                Props.setState(deckConfig.pLoopInEdit, false)
                Props.setState(deckConfig.pLoopOutEdit, false)
            }
        }
    }
    ValueCCAssignment {
        objectName: "Auto Loop " + deckConfig.name
        channel: deckConfig.midiChannel
        cc: module.encoderTurnCC
        enabled: deckConfig.inDJMode && deckConfig.loopEditable && !globalConfig.shift
        output: JogOutput {
            type: 0
            jogAcceleration: 1.0
            jogSensitivity: 1.0
            target: PropertyTarget { path: deckConfig.activeDeckTrackPath + "LoopHalveDouble" }
        }
    }
    ValueCCAssignment {
        objectName: "Auto Loop Move " + deckConfig.name
        channel: deckConfig.midiChannel
        cc: module.encoderTurnCC
        enabled: deckConfig.inDJMode && deckConfig.loopEnabled && globalConfig.shift
        output: QtObject {
            function setValue(channel, value, assignmentEnabled, timestamp) {
                if (!assignmentEnabled)
                    return
                Props.setState(Tessel.getProperty(deckConfig.activeDeckTrackPath
                                                  + (value > 0.5 ? "ShiftLoopLeft" : "ShiftLoopRight")), true)
            }
        }
    }
    Loader {
        active: module.hasLed
        sourceComponent: Item {
            Action {
                objectName: "Auto Loop " + deckConfig.name + " Local"
                channel: deckConfig.midiChannel
                note: module.encoderPushNote
                hold: true
                target: LocalTarget { targetObject: module; targetProperty: "encoderPressed" }
            }
            StatusLed {
                objectName: "Auto Loop LED " + deckConfig.name
                channel: deckConfig.midiChannel
                note: module.encoderPushNote
                ledValue: !(deckConfig.inDJMode && deckConfig.loopEditable) ? 0
                          : module.encoderPressed ? 127
                          : deckConfig.loopEnabled ? (deckConfig.tempoSyncedFlashState ? 127 : 0) : 1
            }
        }
    }
}
