import QtQuick 2.12
import "../../.."
import "../../../Items" as Items
import "../../../../Common/StateNodes" as State

// The chosen hot cue's colour, one of the pad palette's, and its deletion.
Item {
    id: buttons

    property int deck: 1
    property int cue: 1
    readonly property string base: "/Engine/Deck" + deck + "/Track/QuickCue" + cue

    readonly property int spacing: 8

    height: 56

    Identifiers { id: ids }
    State.QmlStateNode { id: exists; path: buttons.base + "Exists" }
    State.QmlStateNode { id: colour; path: buttons.base + "Color" }
    State.QmlStateNode { id: remove; path: "/Engine/Deck" + buttons.deck + "/Track/DeleteQuickCue" + buttons.cue }

    Row {
        spacing: buttons.spacing
        Repeater {
            model: 8
            delegate: Rectangle {
                readonly property color swatch: ids.scheme(index + 1, "#808080")
                readonly property bool chosen: exists.on && Qt.colorEqual(colour.color, swatch)
                objectName: "cueColor" + buttons.deck + "_" + (index + 1)
                width: 40
                height: 56
                radius: 4
                color: swatch
                opacity: exists.on ? 1.0 : 0.3
                border.color: ids.text
                border.width: chosen ? 3 : 0
                MouseArea {
                    anchors.fill: parent
                    enabled: exists.on && colour.available
                    onClicked: colour.translator.color = parent.swatch
                }
            }
        }
        Items.TextButton {
            objectName: "cueEditDelete" + buttons.deck
            width: buttons.width - 8 * (40 + buttons.spacing)
            height: 56
            fontSize: 20
            text: qsTr("DELETE")
            enabled: exists.on && remove.available
            onClicked: remove.trigger()
        }
    }
}
