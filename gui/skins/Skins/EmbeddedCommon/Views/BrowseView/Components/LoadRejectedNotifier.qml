import QtQuick 2.12
import "../../../../Common/StateNodes" as State

// The browser's side of a load a deck refused. The deck decides (a playing deck with "Lock
// playing deck" on keeps its track) and says so with its RejectedContentFlash, which the
// deck's own note explains to the DJ; the browser only remembers what it has just asked each
// deck for, so that the refused track can be offered again.
Item {
    id: notifier

    property int decks: 2
    // The last request to each deck: its file and when it was made.
    property var asked: ({})

    signal refused(int deck, string path)

    // The deck refused what it was asked for, by its flash or where the request was refused
    // for it (a protected playing deck).
    function answered(deck) {
        var request = asked[deck]
        // The deck answers a request at once; a refusal long after it was for something else
        // (a controller's load button).
        if (!request || Date.now() - request.at > 2000)
            return
        var now = asked
        delete now[deck]
        asked = now
        refused(deck, request.path)
    }
    function requested(deck, path) {
        var now = asked
        now[deck] = { path: path, at: Date.now() }
        asked = now
    }

    Repeater {
        model: notifier.decks
        delegate: Item {
            readonly property int deck: index + 1

            State.QmlStateNode { id: flash; path: "/Engine/Deck" + deck + "/RejectedContentFlash" }
            Connections {
                target: flash.translator
                ignoreUnknownSignals: true
                function onToggled() {
                    if (flash.on)
                        notifier.answered(deck)
                }
            }
        }
    }
}
