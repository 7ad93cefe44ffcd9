import QtQuick 2.12
import InputAssignment 0.1
import "Props.js" as Props

Item {
    id: module
    objectName: "Remote Playback Control Module"
    property int startNote
    property int stopNote

    Action {
        objectName: "Remote Start"
        channel: deckConfig.midiChannel
        note: module.startNote
        path: deckConfig.activeDeckPath + "RemoteStart"
    }
    Action {
        objectName: "Remote Stop"
        channel: deckConfig.midiChannel
        note: module.stopNote
        path: deckConfig.activeDeckPath + "RemoteStop"
    }
}
