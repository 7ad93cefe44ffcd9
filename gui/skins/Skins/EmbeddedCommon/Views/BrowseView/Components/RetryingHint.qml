import QtQuick 2.12
import "../../.."
import "../../../Items" as Items
import "../../../../Common/StateNodes" as State

// A load a locked playing deck refused is not forgotten: once that deck stops, the browser
// offers the same track again, one tap away, so the DJ does not have to find it a second time.
Rectangle {
    id: hint

    property var librarian: null
    // The refused request; deck 0 while there is none.
    property int deck: 0
    property string path: ""
    readonly property bool deckStopped: deck > 0 && playing.available && !playing.on
    readonly property string fileName: path.length > 0 ? path.substring(path.lastIndexOf("/") + 1) : ""

    // Called with a request the deck refused.
    function arm(refusedDeck, refusedPath) {
        if (!refusedPath || refusedPath.length === 0)
            return
        deck = refusedDeck
        path = refusedPath
    }
    function dismiss() {
        deck = 0
        path = ""
    }

    Identifiers { id: ids }
    State.QmlStateNode { id: playing; path: hint.deck > 0 ? "/Engine/Deck" + hint.deck + "/PlayState" : "" }

    objectName: "retryingHint"
    visible: deckStopped && path.length > 0
    width: Math.min(parent ? parent.width - 48 : 720, 720)
    height: 88
    radius: 8
    color: ids.panel
    border.color: ids.selection
    border.width: 2

    MouseArea { anchors.fill: parent }
    Text {
        anchors { left: parent.left; right: retry.left; verticalCenter: parent.verticalCenter; margins: 16 }
        elide: Text.ElideMiddle
        color: ids.text
        font.pixelSize: 20
        text: qsTr("Deck %1 has stopped: load \"%2\" now?").arg(hint.deck).arg(hint.fileName)
    }
    Items.Button {
        id: retry
        objectName: "retryLoadToDeck"
        anchors { right: notNow.left; rightMargin: 12; verticalCenter: parent.verticalCenter }
        width: 150
        text: qsTr("LOAD")
        onClicked: {
            if (hint.librarian && typeof hint.librarian.retryLoadToDeck === "function")
                hint.librarian.retryLoadToDeck(hint.deck, -1, hint.path, false)
            hint.dismiss()
        }
    }
    Items.Button {
        id: notNow
        objectName: "retryDismiss"
        anchors { right: parent.right; rightMargin: 16; verticalCenter: parent.verticalCenter }
        width: 150
        text: qsTr("NOT NOW")
        onClicked: hint.dismiss()
    }
}
