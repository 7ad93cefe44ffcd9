import QtQuick 2.12
import InputAssignment 0.1
import "Props.js" as Props

Item {
    id: module
    objectName: "Play/Cue Module " + deckConfig.name
    property int cueNote
    property int playNote
    readonly property bool flash: deckConfig.tempoSyncedFlashState
    readonly property var pPlayState: Tessel.getProperty(deckConfig.activeDeckPath + "PlayState")
    readonly property bool playing: Props.state(pPlayState) || deckConfig.zoneOutPlaying

    Action {
        objectName: "Cue Deck" + deckConfig.name
        channel: deckConfig.midiChannel
        note: module.cueNote
        enabled: deckConfig.inDJMode
        path: deckConfig.activeDeckTrackPath + (globalConfig.shift ? "SetCuePoint" : "CueAction")
    }
    Action {
        objectName: "Play Deck" + deckConfig.name
        channel: deckConfig.midiChannel
        note: module.playNote
        enabled: !globalConfig.shift && !deckConfig.inLineInMode
        path: (deckConfig.inZoneOutMode ? globalConfig.zoneOutPath : deckConfig.activeDeckPath) + "Play"
    }
    Action {
        objectName: "Play Stutter Deck" + deckConfig.name
        channel: deckConfig.midiChannel
        note: module.playNote
        enabled: globalConfig.shift && deckConfig.inDJMode
        path: deckConfig.activeDeckTrackPath + "PlayStutter"
    }
    StatusLed {
        objectName: "Cue LED Deck" + deckConfig.name
        channel: deckConfig.midiChannel
        note: module.cueNote
        ledValue: !deckConfig.inDJMode ? 0
                  : deckConfig.cueLEDState ? 127
                  : deckConfig.cueLEDFlashing ? (module.flash ? 127 : 0) : 1
    }
    StatusLed {
        objectName: "Play LED Deck" + deckConfig.name
        channel: deckConfig.midiChannel
        note: module.playNote
        ledValue: {
            if (deckConfig.inLineInMode)
                return 0
            if (deckConfig.downloading)
                return deckConfig.playAfterDownload ? 127 : 0
            if (module.playing)
                return 127
            // A flashing (not lit) cue LED means the deck is not at its cue: dim, not flashing.
            if (deckConfig.songLoaded && (deckConfig.cueLEDState || !deckConfig.cueLEDFlashing))
                return module.flash ? 127 : 0
            return 1
        }
    }
}
