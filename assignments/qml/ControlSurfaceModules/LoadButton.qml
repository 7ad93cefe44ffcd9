import QtQuick 2.12
import InputAssignment 0.1
import "Props.js" as Props

import OutputAssignment 0.1

// A console's load button for one side: one press loads the selected track to the side's deck
// after the hold time, a second press within 700 ms doubles the deck instead (at most once per
// second). The side's deck is worked out here, independently of any deck configuration.
Item {
    id: button
    property string side
    property int note
    property int channel

    readonly property string guiDeckPath: "/GUI/Decks/Deck" + side + "/"
    readonly property var pActiveDeck: Tessel.getProperty(guiDeckPath + "ActiveDeck")
    readonly property string activeIndex: Props.string(pActiveDeck)
    readonly property string deckPath: "/Engine/Deck" + activeIndex + "/"
    readonly property string trackPath: deckPath + "Track/"
    readonly property var pSongLoading: Tessel.getProperty(trackPath + "SongLoading")
    readonly property bool songLoading: Props.state(pSongLoading)
    readonly property var pButtonFlashState: Tessel.getProperty(trackPath + "ButtonFlashState")
    readonly property var pDeckColor:
        Tessel.getProperty("/Client/Preferences/Profile/Application/PlayerColor" + activeIndex)
    readonly property color deckColor: Props.color(pDeckColor, "black")
    readonly property bool inZoneOutMode: globalConfig.zoneOutActive && activeIndex === globalConfig.zoneOutDeck
    readonly property var pLineIn: Tessel.getProperty("/Engine/Mixer/Channel" + activeIndex + "/Line")
    readonly property bool inDJMode: !inZoneOutMode && !Props.state(pLineIn)

    readonly property bool trackSelected: globalConfig.focusAreaIsTrackList || globalConfig.focusAreaIsPrepare
    readonly property var pLayouts: Tessel.getProperty("/GUI/MainViewLayouts")
    readonly property bool vertical: Props.string(pLayouts) === "VerticalWaveforms"
    readonly property bool canLoadOrDouble: !globalConfig.areDialogsOpen && (trackSelected || !globalConfig.showBrowseView)
    readonly property bool canLoad:
        !globalConfig.areDialogsOpen && (trackSelected || (!globalConfig.showBrowseView && vertical))

    property string pendingIndex: activeIndex
    property double lastPress: 0
    property double lastInstantDouble: 0

    function pendingProperty(name) {
        return Tessel.getProperty(name === "LoadToDeck" ? "/Client/Librarian/LoadToDeck" + pendingIndex
                                                        : "/Engine/Deck" + pendingIndex + "/Track/LoadButtonPressed")
    }
    function press() {
        if (canLoad)
            Props.setState(pendingProperty("LoadButtonPressed"), true)
        var now = Date.now()
        if (now - lastPress < 700 && now - lastInstantDouble > 1000) {
            if (canLoad)
                Props.setState(pendingProperty("LoadButtonPressed"), false)
            Props.setState(Tessel.getProperty(deckPath + "InstantDouble/Sync"), true)
            lastInstantDouble = now
            lastPress = 0
            timer.stop()
        } else {
            lastPress = now
            timer.restart()
        }
    }
    function singleTap() {
        lastPress = 0
        if (canLoad) {
            Props.setState(pendingProperty("LoadToDeck"), true)
            Props.setState(pendingProperty("LoadButtonPressed"), false)
        }
    }
    // A deck change during the wait loads to the deck the press was meant for, at once.
    onActiveIndexChanged: {
        if (timer.running) {
            timer.stop()
            singleTap()
        }
        pendingIndex = activeIndex
    }
    Timer {
        id: timer
        interval: globalConfig.holdTimeInterval
        repeat: false
        onTriggered: button.singleTap()
    }
    ValueNoteAssignment {
        objectName: "Load " + button.side
        channel: button.channel
        note: button.note
        enabled: button.inDJMode && button.canLoadOrDouble
        output: QtObject {
            function setValue(channel, value, assignmentEnabled, timestamp) {
                if (assignmentEnabled && value !== 0)
                    button.press()
            }
        }
    }
    ColorOutputAssignment {
        objectName: "Load to Deck" + button.side + " RGB LED"
        channel: button.channel
        idx: button.note
        onColor: !button.songLoading || Props.state(button.pButtonFlashState) ? button.deckColor : "#6F6F6F"
    }
}
