import QtQuick 2.12
import ".." as Items
import "Components" as Components

// The key change of a deck: a semitone down and up around what the panel puts between them
// (the key it sounds in, unless told otherwise).
Row {
    id: bar

    property int deck: 1
    property int buttonHeight: 44
    property Component centre: Items.KeyInfo { deck: bar.deck }

    spacing: 6

    Components.KeyAlterationButton {
        anchors.verticalCenter: parent.verticalCenter
        height: bar.buttonHeight
        deck: bar.deck
        up: false
    }
    Loader {
        anchors.verticalCenter: parent.verticalCenter
        sourceComponent: bar.centre
    }
    Components.KeyAlterationButton {
        anchors.verticalCenter: parent.verticalCenter
        height: bar.buttonHeight
        deck: bar.deck
        up: true
    }
}
