import QtQuick 2.12
import "../EmbeddedCommon" as Embedded
import "Views"

// The player's skin: the main screen of the two decks.
Embedded.EmbeddedMain {
    id: root

    QM21 {
        anchors.fill: parent
    }
}
