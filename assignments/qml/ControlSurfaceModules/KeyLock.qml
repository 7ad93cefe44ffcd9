import QtQuick 2.12
import InputAssignment 0.1
import "Props.js" as Props

Item {
    id: module
    objectName: "Key Lock Module " + deckConfig.name
    property int note
    readonly property var pKeyLock: Tessel.getProperty(deckConfig.activeDeckTrackPath + "KeyLock")
    readonly property var pKeyOffset: Tessel.getProperty(deckConfig.activeDeckTrackPath + "KeyOffset")
    property bool held: false

    // A tap toggles key lock on its release; a hold syncs the key instead.
    Timer {
        id: holdTimer
        interval: 2000
        repeat: false
        onTriggered: {
            module.held = false
            Props.pulse(Tessel.getProperty(deckConfig.activeDeckPath + "InstantDouble/KeySync"))
        }
    }
    ValueNoteAssignment {
        objectName: "Key Lock Deck" + deckConfig.name
        channel: deckConfig.midiChannel
        note: module.note
        enabled: deckConfig.inDJMode && !globalConfig.shift
        output: QtObject {
            function setValue(channel, value, assignmentEnabled, timestamp) {
                if (value > 0) {
                    if (!assignmentEnabled)
                        return
                    module.held = true
                    holdTimer.restart()
                } else if (module.held) {
                    holdTimer.stop()
                    module.held = false
                    Props.invert(module.pKeyLock)
                }
            }
        }
    }
    Action {
        objectName: "Key Reset Deck" + deckConfig.name
        channel: deckConfig.midiChannel
        note: module.note
        enabled: deckConfig.inDJMode && globalConfig.shift
        path: deckConfig.activeDeckTrackPath + "KeyReset"
    }
    StatusLed {
        objectName: "Key Lock LED Deck" + deckConfig.name
        channel: deckConfig.midiChannel
        note: module.note
        ledValue: !deckConfig.inDJMode ? 0
                  : Props.unnormalized(module.pKeyOffset) !== 0 ? (deckConfig.tempoSyncedFlashState ? 127 : 0)
                  : Props.state(module.pKeyLock) ? 127 : 1
    }
}
