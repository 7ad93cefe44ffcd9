import QtQuick 2.12
import "Views"

// The player's skin: the main screen of the two decks.
Item {
    id: root
    width: 1280
    height: 800

    QM21 {
        anchors.fill: parent
    }
}
