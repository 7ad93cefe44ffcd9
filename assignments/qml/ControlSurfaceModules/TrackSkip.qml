import QtQuick 2.12
import InputAssignment 0.1
import "Props.js" as Props

Item {
    id: module
    objectName: "Track Skip Module " + deckConfig.name
    property int prevNote
    property int nextNote
    readonly property string root: deckConfig.inZoneOutMode ? globalConfig.zoneOutPath : deckConfig.activeDeckTrackPath

    Repeater {
        model: [{ direction: "Previous", note: module.prevNote }, { direction: "Next", note: module.nextNote }]
        delegate: Item {
            Action {
                objectName: "Track Skip " + modelData.direction + " Deck" + deckConfig.name
                channel: deckConfig.midiChannel
                note: modelData.note
                enabled: !deckConfig.inLineInMode
                path: module.root + modelData.direction + "Track"
            }
            PressedLed {
                objectName: "Track Skip " + modelData.direction + " LED Deck" + deckConfig.name
                channel: deckConfig.midiChannel
                note: modelData.note
                enabled: !deckConfig.inLineInMode
            }
        }
    }
}
