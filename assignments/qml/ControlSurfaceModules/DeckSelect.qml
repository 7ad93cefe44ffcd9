import QtQuick 2.12
import InputAssignment 0.1
import "Props.js" as Props

import OutputAssignment 0.1

// Only the button of the deck not shown is live, and it switches the layer to that deck.
Item {
    id: module
    objectName: "Deck Select Module " + primaryDeckIndex
    property int primaryDeckIndex
    property int primaryDeckNote
    readonly property int secondaryDeckIndex: primaryDeckIndex + 2
    readonly property int secondaryDeckNote: primaryDeckNote + 2
    readonly property var pLayerB: Tessel.getProperty("/Client/Preferences/LayerB")
    readonly property int activeIndex: Number(deckConfig.activeDeckIndex)
    readonly property string colorPath: "/Client/Preferences/Profile/Application/PlayerColor"

    function deckPath(index) { return "/Engine/Deck" + index + "/" }

    Repeater {
        model: [{ index: module.primaryDeckIndex, note: module.primaryDeckNote, layer: 1 },
                { index: module.secondaryDeckIndex, note: module.secondaryDeckNote, layer: 0 }]
        delegate: ValueNoteAssignment {
            objectName: "Deck " + modelData.index + " Select"
            channel: globalConfig.midiChannel
            note: modelData.note
            enabled: !globalConfig.shift && deckConfig.activeLayerIndex === modelData.layer
            output: IncDecValueOutput {
                changeAmount: 1
                increaseValue: true
                roundRobin: true
                target: PropertyTarget { path: "/GUI/Decks/Deck" + deckConfig.name + "/Layer" }
            }
        }
    }
    Action {
        objectName: "Toggle Layer B Deck" + deckConfig.name
        channel: globalConfig.midiChannel
        note: module.secondaryDeckNote
        enabled: globalConfig.shift
        path: "/Client/Preferences/LayerB"
    }
    ColorOutputAssignment {
        readonly property var pColor: Tessel.getProperty(module.colorPath + module.primaryDeckIndex)
        readonly property var pSongPosition: Tessel.getProperty(module.deckPath(module.primaryDeckIndex) + "Track/SongPosition")
        readonly property color deckColor: Props.color(pColor, "black")
        objectName: "Deck " + module.primaryDeckIndex + " RGB LED"
        channel: globalConfig.midiChannel
        idx: module.primaryDeckNote
        onColor: module.activeIndex === module.primaryDeckIndex ? Qt.lighter(deckColor, 1.1) : Qt.darker(deckColor, 2.1)
        pFlashState: Tessel.getProperty(module.deckPath(module.primaryDeckIndex) + "TempoSyncedFlashState")
        listenToFlash: module.activeIndex === module.secondaryDeckIndex && Props.flashing(pSongPosition)
        flashToColor: "white"
    }
    ColorOutputAssignment {
        readonly property var pColor: Tessel.getProperty(module.colorPath + module.secondaryDeckIndex)
        readonly property var pSongPosition:
            Tessel.getProperty(module.deckPath(module.secondaryDeckIndex) + "Track/SongPosition")
        readonly property color deckColor: Props.color(pColor, "black")
        objectName: "Deck " + module.secondaryDeckIndex + " RGB LED"
        channel: globalConfig.midiChannel
        idx: module.secondaryDeckNote
        onColor: !Props.state(module.pLayerB) ? "black"
                 : module.activeIndex === module.secondaryDeckIndex ? Qt.lighter(deckColor, 1.1)
                 : Qt.darker(deckColor, 2.1)
        pFlashState: Tessel.getProperty(module.deckPath(module.secondaryDeckIndex) + "TempoSyncedFlashState")
        listenToFlash: module.activeIndex === module.primaryDeckIndex && Props.flashing(pSongPosition)
        flashToColor: "white"
    }
}
