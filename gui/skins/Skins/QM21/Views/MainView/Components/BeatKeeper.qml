import QtQuick 2.12
import "../../../../EmbeddedCommon" as Embedded
import "../../../../Common/StateNodes" as State

// The beat of the bar that a deck plays, as four cells: the current one lit, in the sync colour
// while the deck is on the beat with the other decks. All dark while the deck has no beat.
Row {
    id: beatKeeper

    property int deck: 1
    // 0 to 3 within the bar, -1 when the deck has no beat to count.
    readonly property int beat: beatNumber.available ? beatNumber.unnormalized : -1

    Embedded.Identifiers { id: ids }
    State.QmlStateNode { id: beatNumber; path: "/Engine/Deck" + beatKeeper.deck + "/BeatNumber" }
    State.QmlStateNode { id: onBeat; path: "/Engine/Deck" + beatKeeper.deck + "/OnBeatWithOtherDecks" }

    property real cellWidth: 36
    property real cellHeight: 20

    objectName: "beatKeeper" + deck
    spacing: 4

    Repeater {
        model: 4
        Rectangle {
            readonly property bool lit: index === beatKeeper.beat
            objectName: "beatKeeper" + beatKeeper.deck + "Beat" + (index + 1)
            width: beatKeeper.cellWidth
            height: beatKeeper.cellHeight
            radius: 3
            color: lit ? (onBeat.on ? ids.sync : (index === 0 ? ids.cue : ids.play)) : ids.button
        }
    }
}
