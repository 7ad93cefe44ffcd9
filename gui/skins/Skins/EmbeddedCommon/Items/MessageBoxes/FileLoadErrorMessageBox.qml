import QtQuick 2.12
import "../../../Common/StateNodes" as State

// A deck could not load its track: the deck publishes why in "ShowFileLoadError" and the box
// says it in words. OK clears the deck's error, so that the next failure shows again; a second
// deck's error waiting behind it shows next.
MessageBoxDialog {
    id: box

    property int deck: 0

    function reason(code) {
        switch (code) {
        case 1: return qsTr("The file could not be opened.")
        case 2: return qsTr("The file is too big to be played over the network.")
        case 3: return qsTr("The file is not there any more. Was its drive removed?")
        case 4: return qsTr("The file could not be read: it may be damaged, or its format is not supported.")
        case 5: return qsTr("The deck could not take the track.")
        case 6: return qsTr("The track's data could not be read.")
        case 7: return qsTr("Reading the file took too long.")
        default: return qsTr("The track could not be loaded.")
        }
    }
    function showNext() {
        for (var i = 0; i < errors.count; ++i) {
            var code = errors.itemAt(i).code
            if (code > 0) {
                box.deck = i + 1
                box.message = box.reason(code)
                box.open = true
                return
            }
        }
    }

    objectName: "fileLoadErrorMessageBox"
    warning: true
    title: qsTr("Deck %1: the track could not be loaded").arg(box.deck)
    onAcknowledged: {
        errors.itemAt(box.deck - 1).clear()
        box.showNext()
    }

    Item {
        Repeater {
            id: errors
            model: 4
            delegate: Item {
                id: slot
                // The state node has an index of its own.
                readonly property int deck: index + 1
                readonly property int code: error.unnormalized
                function clear() {
                    error.setUnnormalized(0)
                }
                State.QmlStateNode {
                    id: error
                    path: "/Engine/Deck" + slot.deck + "/Track/ShowFileLoadError"
                }
                onCodeChanged: if (code > 0 && !box.open) box.showNext()
            }
        }
    }
}
