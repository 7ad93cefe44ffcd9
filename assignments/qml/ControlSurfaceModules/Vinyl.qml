import QtQuick 2.12
import InputAssignment 0.1
import "Props.js" as Props

Item {
    id: module
    objectName: "Vinyl Module " + deckConfig.name
    property int note
    readonly property string path: deckConfig.activeDeckPath + "ExternalScratchWheelScratchEnable"
    readonly property var pVinyl: Tessel.getProperty(path)

    Action {
        objectName: "Vinyl Deck" + deckConfig.name
        channel: deckConfig.midiChannel
        note: module.note
        enabled: deckConfig.inDJMode
        path: module.path
    }
    StatusLed {
        objectName: "Vinyl LED Deck" + deckConfig.name
        channel: deckConfig.midiChannel
        note: module.note
        ledValue: !deckConfig.inDJMode ? 0 : Props.state(module.pVinyl) ? 127 : 1
    }
}
