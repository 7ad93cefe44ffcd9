import QtQuick 2.12
import "../../../Common/StateNodes" as State

// An instant double of a streamed track got a file of another length than the deck it doubles
// (the service gave another quality), so the two decks were not synced. OK switches the
// deck's flag off again.
MessageBoxDialog {
    id: box

    property int deck: 0

    function showNext() {
        for (var i = 0; i < flags.count; ++i) {
            if (flags.itemAt(i).raised) {
                box.deck = i + 1
                box.open = true
                return
            }
        }
    }

    objectName: "streamingQualityMismatchMessageBox"
    title: qsTr("Deck %1 is not synced").arg(box.deck)
    message: qsTr("The streaming service sent this copy of the track in another quality than the deck it was doubled from, so the two do not line up and deck %1 was left unsynced.").arg(box.deck)
    onAcknowledged: {
        flags.itemAt(box.deck - 1).clear()
        box.showNext()
    }

    Item {
        Repeater {
            id: flags
            model: 4
            delegate: Item {
                id: slot
                // The state node has an index of its own.
                readonly property int deck: index + 1
                readonly property bool raised: flag.on
                function clear() {
                    flag.set(false)
                }
                State.QmlStateNode {
                    id: flag
                    path: "/Engine/Deck" + slot.deck + "/InstantDouble/StreamingQualityMismatch"
                }
                onRaisedChanged: if (raised && !box.open) box.showNext()
            }
        }
    }
}
