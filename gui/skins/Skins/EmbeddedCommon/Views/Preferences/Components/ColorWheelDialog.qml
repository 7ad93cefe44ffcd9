import QtQuick 2.12
import "../../.."
import "../../../Items" as Items
import "../../../../Common/StateNodes" as State

// A player's deck colours edited on the wheel: the layer chosen above it, the colour taken as
// the finger moves, so that the decks show it at once.
Rectangle {
    id: dialog

    property bool open: false
    property int player: 1
    property alias deckLayer: layers.deckLayer

    function edit(player, layer) {
        dialog.player = player
        dialog.deckLayer = layer
        dialog.open = true
    }

    Identifiers { id: ids }
    State.QmlStateNode {
        id: colour
        path: "/Client/Preferences/Profile/Application/PlayerColor" + dialog.player + dialog.deckLayer
    }

    visible: open
    color: "#99000000"

    MouseArea {
        anchors.fill: parent
        onClicked: dialog.open = false
    }

    Rectangle {
        id: panel
        objectName: dialog.objectName + "Panel"
        anchors.centerIn: parent
        width: 760
        height: Math.min(parent.height - 32, 560)
        radius: 8
        color: ids.panel
        border.color: ids.selection
        border.width: 2

        MouseArea { anchors.fill: parent }

        Text {
            id: heading
            anchors { left: parent.left; top: parent.top; margins: 24 }
            color: ids.text
            font.pixelSize: 26
            font.bold: true
            text: qsTr("Player %1 colour").arg(dialog.player)
        }
        ColorWheelLayerSelector {
            id: layers
            objectName: dialog.objectName + "Layer"
            anchors { right: parent.right; rightMargin: 24; verticalCenter: heading.verticalCenter }
        }
        ColorWheel {
            id: wheel
            objectName: dialog.objectName + "Wheel"
            anchors { left: parent.left; leftMargin: 24; top: heading.bottom; topMargin: 24; bottom: parent.bottom; bottomMargin: 24 }
            width: height
            color: colour.color
            enabled: colour.available
            onPicked: colour.translator.color = color
        }
        Column {
            anchors { left: wheel.right; leftMargin: 32; right: parent.right; rightMargin: 24; top: wheel.top }
            spacing: 24
            ColorWheelText {
                objectName: dialog.objectName + "Text"
                color: colour.color
            }
            Items.Button {
                objectName: dialog.objectName + "Done"
                width: 200
                text: qsTr("DONE")
                lit: true
                litColor: ids.selection
                onClicked: dialog.open = false
            }
        }
    }
}
