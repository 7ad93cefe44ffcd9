import QtQuick 2.12
import InputAssignment 0.1
import "Props.js" as Props

Item {
    id: module
    objectName: "Censor Module " + deckConfig.name
    property int note
    readonly property var pBleep: Tessel.getProperty(deckConfig.activeDeckTrackPath + "Bleep")

    // A plain press censors, a shifted press reverses, any press ends a running reverse.
    Action {
        objectName: "Censor/Reverse Deck" + deckConfig.name
        channel: deckConfig.midiChannel
        note: module.note
        enabled: deckConfig.inDJMode && deckConfig.reverseEditable
        path: deckConfig.activeDeckTrackPath
              + (globalConfig.shift || deckConfig.reverseEnabled ? "Direction" : "Bleep")
    }
    StatusLed {
        objectName: "Censor/Reverse LED Deck" + deckConfig.name
        channel: deckConfig.midiChannel
        note: module.note
        ledValue: !deckConfig.inDJMode || (!Props.editable(module.pBleep) && !deckConfig.reverseEditable) ? 0
                  : deckConfig.reverseEnabled ? (deckConfig.tempoSyncedFlashState ? 127 : 0)
                  : Props.state(module.pBleep) ? 127 : 1
    }
}
