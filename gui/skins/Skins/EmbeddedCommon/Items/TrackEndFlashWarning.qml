import QtQuick 2.12
import ".."
import "../../Common/StateNodes" as State

// A frame that flashes over a deck while its playing track nears its end (the warning time of
// the preferences); invisible otherwise.
Rectangle {
    id: warning

    property int deck: 1
    // The engine flags the deck's times when the end is near.
    readonly property bool warns: elapsed.available && elapsed.translator.flashing === true

    Identifiers { id: ids }
    State.QmlStateNode { id: elapsed; path: "/Engine/Deck" + warning.deck + "/Track/ElapsedTime" }

    objectName: "trackEndWarning" + deck
    color: "transparent"
    border.color: ids.warning
    border.width: 4
    visible: warns && blink.shown
    enabled: false

    Timer {
        id: blink
        property bool shown: true
        interval: 500
        repeat: true
        running: warning.warns
        onRunningChanged: shown = true
        onTriggered: shown = !shown
    }
}
