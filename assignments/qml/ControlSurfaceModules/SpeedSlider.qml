import QtQuick 2.12
import InputAssignment 0.1
import "Props.js" as Props

import OutputAssignment 0.1

// One fader for every engine deck its GUI deck can show: the shown deck follows it with soft
// takeover, a hidden deck with a song loaded only gets it as soft value.
Item {
    id: module
    objectName: "Speed Slider Module " + deckConfig.name
    property int ccUpper
    property int ccLower
    property int deferredUpdateInterval: 0
    property int upLedNote
    property int downLedNote
    property int centreLedNote

    Repeater {
        model: Props.entries(deckConfig.pGuiDeck)
        delegate: ValueCCAssignment {
            readonly property string deckIndex: modelData
            readonly property var pSongLoaded: Tessel.getProperty("/Engine/Deck" + deckIndex + "/Track/SongLoaded")
            objectName: "Speed Slider Deck " + deckIndex
            channel: deckConfig.midiChannel
            cc: module.ccUpper
            lsbcc: module.ccLower
            doublePrecision: true
            enabled: deckConfig.inDJMode && (deckIndex === deckConfig.activeDeckIndex || !Props.state(pSongLoaded))
            output: ValueOutput {
                useSoftTakeover: true
                sendSoftWhenDisabled: true
                deferredUpdateInterval: module.deferredUpdateInterval
                target: PropertyTarget { path: "/Engine/Deck" + deckIndex + "/Speed" }
            }
        }
    }
    ValueOutputAssignment {
        objectName: "Speed Slider Down Arrow LED Deck" + deckConfig.name
        channel: deckConfig.midiChannel
        midiIndex: module.downLedNote
        messageType: type.note
        enabled: deckConfig.inDJMode
        path: deckConfig.activeDeckPath + "SpeedOffsetDown"
    }
    ValueOutputAssignment {
        objectName: "Speed Slider Up Arrow LED Deck" + deckConfig.name
        channel: deckConfig.midiChannel
        midiIndex: module.upLedNote
        messageType: type.note
        enabled: deckConfig.inDJMode
        path: deckConfig.activeDeckPath + "SpeedOffsetUp"
    }
    ValueOutputAssignment {
        objectName: "Speed Slider Centre LED Deck" + deckConfig.name
        channel: deckConfig.midiChannel
        midiIndex: module.centreLedNote
        messageType: type.note
        enabled: deckConfig.inDJMode
        path: deckConfig.activeDeckPath + "SpeedNeutral"
    }
}
