import QtQuick 2.12
import StateMap 1.0
import "../EmbeddedCommon" as Embedded
import "StateNodes" as StateNodes
import "Views"

// The player's skin: the main screen of the two decks.
Embedded.EmbeddedMain {
    id: root

    // A direct child of the "/Qml" node: a node finds its parent node when it is placed, and
    // the screen below is placed only after its own items are made.
    StateNodes.ControlFocusNode { id: controlFocusNode }
    // "/Qml/ShowLoadToDeckMenu": the streaming controller opens the load-to-deck menu, a load
    // closes it.
    StateProperty { name: "ShowLoadToDeckMenu"; translatorType: 1 }

    QM21 {
        anchors.fill: parent
        // The browse encoder's and the arrow keys' way into the browser.
        controlFocus: controlFocusNode
    }
}
