import QtQuick 2.12
import InputAssignment 0.1
import "Props.js" as Props

import OutputAssignment 0.1

Item {
    id: module
    objectName: "Layer Module"
    property int note
    readonly property var pLayerB: Tessel.getProperty("/Client/Preferences/LayerB")
    readonly property var pDeckColor: Tessel.getProperty(deckConfig.activeDeckPath + "Color")
    readonly property var pPassiveColor: Tessel.getProperty(deckConfig.passiveDeckPath + "Color")
    readonly property var pPassiveSongPosition: Tessel.getProperty(deckConfig.passiveDeckTrackPath + "SongPosition")

    ValueNoteAssignment {
        objectName: "Layer"
        channel: globalConfig.midiChannel
        note: module.note
        enabled: !globalConfig.shift
        output: IncDecValueOutput {
            changeAmount: 1
            increaseValue: true
            roundRobin: true
            target: PropertyTarget { path: deckConfig.guiDeckPath + "Layer" }
        }
    }
    Action {
        objectName: "Toggle Layer B"
        channel: globalConfig.midiChannel
        note: module.note
        enabled: globalConfig.shift
        path: "/Client/Preferences/LayerB"
    }
    ColorOutputAssignment {
        objectName: "Layer RGB LED"
        channel: globalConfig.midiChannel
        idx: module.note
        onColor: Props.state(module.pLayerB) ? Qt.darker(Props.color(module.pDeckColor, "black"), 1.6) : "black"
        pFlashState: Tessel.getProperty(deckConfig.passiveDeckTrackPath + "ButtonFlashState")
        listenToFlash: Props.flashing(module.pPassiveSongPosition)
        flashToColor: Props.color(module.pPassiveColor, "black")
    }
}
