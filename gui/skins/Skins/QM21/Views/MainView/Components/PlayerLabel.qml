import QtQuick 2.12
import "../../../../EmbeddedCommon" as Embedded
import "../../../../Common/StateNodes" as State

// The deck's name, lit in the play colour while the deck plays.
Text {
    id: label

    property int deck: 1

    Embedded.Identifiers { id: ids }
    State.QmlStateNode { id: playState; path: "/Engine/Deck" + label.deck + "/PlayState" }

    objectName: "playerLabel" + deck
    color: playState.on ? ids.play : ids.dimText
    font.pixelSize: 18
    font.bold: playState.on
    text: qsTr("DECK %1").arg(deck)
}
