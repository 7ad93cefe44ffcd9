import QtQuick 2.12
import InputAssignment 0.1
import "Props.js" as Props

Item {
    id: module
    objectName: "Beat Jump Module " + deckConfig.name
    property int prevNote
    property int nextNote

    Repeater {
        model: [{ direction: "Back", note: module.prevNote, search: "Search Back Deck", seek: "SeekBackward" },
                { direction: "Forward", note: module.nextNote, search: "Search Forward Deck", seek: "SeekForward" }]
        delegate: Item {
            Action {
                objectName: "Beat Jump " + modelData.direction + " Deck" + deckConfig.name
                channel: deckConfig.midiChannel
                note: modelData.note
                enabled: !globalConfig.shift && deckConfig.inDJMode
                path: deckConfig.activeDeckTrackPath + "BeatJump/Jump" + modelData.direction
            }
            Action {
                objectName: modelData.search + deckConfig.name
                channel: deckConfig.midiChannel
                note: modelData.note
                enabled: globalConfig.shift && deckConfig.inDJMode
                path: deckConfig.activeDeckTrackPath + modelData.seek
            }
            PressedLed {
                objectName: "Beat Jump " + modelData.direction + " LED Deck" + deckConfig.name
                channel: deckConfig.midiChannel
                note: modelData.note
                enabled: deckConfig.inDJMode
            }
        }
    }
}
