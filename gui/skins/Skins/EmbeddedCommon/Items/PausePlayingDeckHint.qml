import QtQuick 2.12
import "../../Common/StateNodes" as State

// Why a deck did not take what it was given. A deck that plays while "Lock playing deck" is on
// keeps its track: the DJ is told to pause it first. Any other refusal gets the plain note,
// except a file that failed to load, which its own message box explains. A sync the deck
// cannot take (it has no tempo yet) says what it waits for.
Item {
    id: deckHint

    property int deck: 1
    readonly property string base: "/Engine/Deck" + deck + "/"
    readonly property bool locked: playState.on && lock.text === "On"

    State.QmlStateNode { id: flash; path: deckHint.base + "RejectedContentFlash" }
    State.QmlStateNode { id: playState; path: deckHint.base + "PlayState" }
    State.QmlStateNode { id: loadFailed; path: deckHint.base + "Track/SongLoadingFailed" }
    State.QmlStateNode { id: lock; path: "/Client/Preferences/Profile/Application/LockPlayingDeck" }

    function refused() {
        noTempo.shown = false
        if (locked) {
            rejected.shown = false
            pause.show()
        } else if (!loadFailed.on) {
            pause.shown = false
            rejected.show()
        }
    }

    function syncRefused(noTrack) {
        pause.shown = false
        rejected.shown = false
        noTempo.show(noTrack ? qsTr("Deck %1 has no tempo yet: load a track to sync it.").arg(deck)
                             : qsTr("Deck %1 has no tempo yet: its track is still being analysed.").arg(deck))
    }

    Connections {
        target: flash.translator
        ignoreUnknownSignals: true
        function onToggled() {
            if (flash.on)
                deckHint.refused()
        }
    }

    RejectedHint {
        id: pause
        objectName: "pausePlayingDeckHint" + deckHint.deck
        anchors.centerIn: parent
        text: qsTr("Deck %1 is playing. Pause it to load another track.").arg(deckHint.deck)
    }
    RejectedHint {
        id: rejected
        objectName: "rejectedHint" + deckHint.deck
        anchors.centerIn: parent
        text: qsTr("Deck %1 could not take that.").arg(deckHint.deck)
    }
    RejectedHint {
        id: noTempo
        objectName: "syncRefusedHint" + deckHint.deck
        anchors.centerIn: parent
    }
}
