import QtQuick 2.12
import "../../../../EmbeddedCommon" as Embedded
import "../../../../EmbeddedCommon/Items" as Items
import "../../../../Common/StateNodes" as State

// A deck's eight hot cues. A tap on an empty pad sets a cue where the deck is; a set pad, in
// the cue's colour, jumps to its cue (and previews while held on a stopped deck). With DELETE on,
// a tap on a set pad deletes its cue.
Column {
    id: pads

    property int deck: 1
    property bool deleting: false
    readonly property string base: "/Engine/Deck" + deck + "/Track/"
    readonly property bool hasTrack: loaded.on

    Embedded.Identifiers { id: ids }
    State.QmlStateNode { id: loaded; path: pads.base + "SongLoaded" }

    spacing: 8
    // A deck without a track has no cues to delete.
    onHasTrackChanged: if (!hasTrack) deleting = false

    Item {
        width: grid.width
        height: 40
        Text {
            anchors { left: parent.left; verticalCenter: parent.verticalCenter }
            color: ids.dimText
            font.pixelSize: 16
            text: qsTr("HOT CUES")
        }
        Items.Button {
            objectName: "quickCueDelete" + pads.deck
            anchors { right: parent.right; verticalCenter: parent.verticalCenter }
            width: 112
            height: 40
            fontSize: 16
            text: qsTr("DELETE")
            litColor: ids.warning
            lit: pads.deleting
            enabled: pads.hasTrack
            onClicked: pads.deleting = !pads.deleting
        }
    }

    Grid {
        id: grid
        columns: 4
        spacing: 8

        Repeater {
            model: 8
            delegate: Items.Button {
                id: pad

                readonly property int number: index + 1
                readonly property string cue: pads.base + "QuickCue" + number
                property bool holding: false

                State.QmlStateNode { id: trigger; path: pad.cue }
                State.QmlStateNode { id: exists; path: pad.cue + "Exists" }
                State.QmlStateNode { id: colour; path: pad.cue + "Color" }
                State.QmlStateNode { id: remove; path: pads.base + "DeleteQuickCue" + pad.number }

                objectName: "quickCue" + pads.deck + "_" + number
                width: 112
                height: 60
                fontSize: 20
                text: number
                lit: exists.on
                litColor: colour.color.a > 0 ? colour.color : ids.cue
                litTextColor: ids.background
                border.color: pads.deleting && exists.on ? ids.warning : "transparent"
                border.width: 3
                enabled: pads.hasTrack && trigger.available && trigger.editable
                onHeld: {
                    if (pads.deleting) {
                        if (exists.on)
                            remove.trigger()
                        return
                    }
                    holding = true
                    trigger.set(true)
                }
                onReleased: {
                    if (!holding)
                        return
                    holding = false
                    trigger.set(false)
                }
            }
        }
    }
}
