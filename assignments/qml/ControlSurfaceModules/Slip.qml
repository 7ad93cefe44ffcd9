import QtQuick 2.12
import InputAssignment 0.1
import "Props.js" as Props

Item {
    id: module
    objectName: "Slip Module " + deckConfig.name
    property int note
    readonly property var pSlipMode: Tessel.getProperty(deckConfig.activeDeckTrackPath + "SlipMode")

    Action {
        objectName: "Slip Deck" + deckConfig.name
        channel: deckConfig.midiChannel
        note: module.note
        enabled: deckConfig.inDJMode
        path: deckConfig.activeDeckTrackPath + "SlipMode"
    }
    StatusLed {
        objectName: "Slip LED Deck" + deckConfig.name
        channel: deckConfig.midiChannel
        note: module.note
        ledValue: !deckConfig.inDJMode || deckConfig.padsModeIsSlicer ? 0
                  : Props.state(module.pSlipMode) ? (deckConfig.tempoSyncedFlashState ? 127 : 0) : 1
    }
}
