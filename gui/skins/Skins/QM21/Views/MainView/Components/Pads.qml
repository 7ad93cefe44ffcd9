import QtQuick 2.12
import "../../../../EmbeddedCommon" as Embedded
import "../../../../EmbeddedCommon/Items" as Items
import "../../../../Common/StateNodes" as State

// A deck's eight performance pads in the mode the DJ picks above them:
// - HOT CUE: a tap on an empty pad sets a cue where the deck is; a set pad, in the cue's
//   colour, jumps to its cue (and previews while held on a stopped deck). With DELETE on, a
//   tap on a set pad deletes its cue.
// - LOOP: the auto-loop sizes; a tap starts a loop of that size, a tap on the lit one ends it.
// - SLICER: eight slices of the beats ahead; a held slice loops while the track runs on.
// - SAMPLER: the first eight pads of the deck's sampler, heard while the deck is switched to
//   a clip deck; a tap plays a filled pad.
// The pads share the width their parent gives them.
Column {
    id: pads

    property int deck: 1
    property bool deleting: false
    property int mode: 0
    readonly property string deckBase: "/Engine/Deck" + deck + "/"
    readonly property string base: deckBase + "Track/"
    readonly property bool hasTrack: loaded.on
    readonly property var modeNames: [qsTr("HOT CUE"), qsTr("LOOP"), qsTr("SLICER"), qsTr("SAMPLER")]
    readonly property var modeKeys: ["Cue", "Loop", "Slicer", "Sampler"]
    readonly property int gap: 8
    readonly property real padWidth: Math.floor((width - 3 * gap) / 4)

    Embedded.Identifiers { id: ids }
    State.QmlStateNode { id: loaded; path: pads.base + "SongLoaded" }
    State.QmlStateNode { id: slicer; path: pads.base + "Slicer/Active" }
    State.QmlStateNode { id: sampler; path: pads.deckBase + "Sampler/Pad1/Play" }
    // The sampler is heard in place of the track while the deck is a clip deck.
    State.QmlStateNode { id: deckType; path: pads.deckBase + "Type" }
    readonly property bool clipDeck: deckType.index === 1

    // The parent's width, less the margin the pads keep from its edge on either side.
    width: parent ? parent.width - 2 * anchors.leftMargin : 472
    spacing: 8
    // A deck without a track has no cues to delete.
    onHasTrackChanged: if (!hasTrack) deleting = false
    // The slicer plays while its pads are shown; leaving them hands the deck back to the track.
    onModeChanged: {
        deleting = false
        if (mode === 2 && !slicer.on)
            slicer.set(true)
        else if (mode !== 2 && slicer.on)
            slicer.set(false)
    }

    Row {
        spacing: pads.gap
        Repeater {
            model: pads.modeNames
            delegate: Items.Button {
                objectName: "padMode" + pads.modeKeys[index] + pads.deck
                width: pads.padWidth
                height: 40
                fontSize: 16
                text: modelData
                lit: pads.mode === index
                litColor: ids.selection
                onClicked: pads.mode = index
            }
        }
    }

    Item {
        width: pads.width
        height: 40
        Text {
            objectName: "padsHint" + pads.deck
            anchors { left: parent.left; verticalCenter: parent.verticalCenter }
            color: ids.dimText
            font.pixelSize: 16
            text: pads.mode === 0 ? qsTr("HOT CUES")
                  : pads.mode === 1 ? qsTr("AUTO LOOP (BEATS)")
                  : pads.mode === 2 ? (slicer.on ? qsTr("SLICES OF THE NEXT 8 BEATS") : qsTr("SLICER"))
                  : !sampler.available ? qsTr("THIS DECK HAS NO SAMPLER")
                  : pads.clipDeck ? qsTr("SAMPLES") : qsTr("SAMPLES (THE DECK PLAYS ITS TRACK)")
        }
        Items.Button {
            objectName: "clipDeck" + pads.deck
            visible: pads.mode === 3 && sampler.available
            anchors { right: parent.right; verticalCenter: parent.verticalCenter }
            width: pads.padWidth
            height: 40
            fontSize: 16
            text: qsTr("CLIP DECK")
            litColor: ids.play
            lit: pads.clipDeck
            enabled: deckType.available && deckType.editable
            onClicked: deckType.select(pads.clipDeck ? 0 : 1)
        }
        Items.Button {
            objectName: "quickCueDelete" + pads.deck
            visible: pads.mode === 0
            anchors { right: parent.right; verticalCenter: parent.verticalCenter }
            width: pads.padWidth
            height: 40
            fontSize: 16
            text: qsTr("DELETE")
            litColor: ids.warning
            lit: pads.deleting
            enabled: pads.hasTrack
            onClicked: pads.deleting = !pads.deleting
        }
    }

    // Each mode keeps its pads laid out, so that a mode switch only shows another grid.
    Item {
        width: pads.width
        height: 2 * 60 + pads.gap

        // Hot cues.
        Grid {
            visible: pads.mode === 0
            columns: 4
            spacing: pads.gap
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
                    width: pads.padWidth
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

        // Auto loops: pad n is the size numbered n + 3 (1/4 beat up to 32 beats).
        Grid {
            visible: pads.mode === 1
            columns: 4
            spacing: pads.gap
            Repeater {
                model: 8
                delegate: Items.Button {
                    id: loopPad

                    // A state node has an `index` of its own: the pad's number is read from here.
                    readonly property int size: index + 4

                    State.QmlStateNode { id: setLoop; path: pads.base + "SetAutoLoop" + loopPad.size }
                    State.QmlStateNode { id: loopOn; path: pads.base + "SetAutoLoopState" + loopPad.size }
                    State.QmlStateNode { id: loopLabel; path: pads.base + "AutoLoopLabel" + loopPad.size }

                    objectName: "loopPad" + pads.deck + "_" + (index + 1)
                    width: pads.padWidth
                    height: 60
                    fontSize: 20
                    text: loopLabel.text
                    lit: loopOn.on
                    litColor: ids.sync
                    litTextColor: ids.background
                    enabled: pads.hasTrack && setLoop.available && setLoop.editable
                    onClicked: setLoop.trigger()
                }
            }
        }

        // Slices: held to play, as a pad is.
        Grid {
            visible: pads.mode === 2
            columns: 4
            spacing: pads.gap
            Repeater {
                model: 8
                delegate: Items.Button {
                    id: slicePad

                    readonly property int number: index + 1
                    readonly property string slice: pads.base + "Slicer/Slice" + number
                    property bool holding: false

                    State.QmlStateNode { id: slice; path: slicePad.slice }
                    State.QmlStateNode { id: sliceOn; path: pads.base + "Slicer/SliceActive" + slicePad.number }
                    State.QmlStateNode { id: sliceLabel; path: slicePad.slice + "Label" }
                    State.QmlStateNode { id: sliceColour; path: pads.base + "Slicer/SliceColor" + slicePad.number }

                    objectName: "slicePad" + pads.deck + "_" + number
                    width: pads.padWidth
                    height: 60
                    fontSize: 20
                    text: sliceLabel.text.length > 0 ? sliceLabel.text : number
                    lit: sliceOn.on || holding
                    litColor: sliceColour.color.a > 0 ? sliceColour.color : ids.text
                    litTextColor: ids.background
                    border.color: slicer.on ? ids.selection : "transparent"
                    border.width: 2
                    enabled: pads.hasTrack && slice.available && slice.editable
                    onHeld: {
                        // A new track or a jump leaves the slicer: the pads take it up again.
                        if (!slicer.on)
                            slicer.set(true)
                        holding = true
                        slice.set(true)
                    }
                    onReleased: {
                        if (!holding)
                            return
                        holding = false
                        slice.set(false)
                    }
                }
            }
        }

        // The sampler's pads: a filled pad plays on a tap (a looping pad until tapped again).
        Grid {
            visible: pads.mode === 3
            columns: 4
            spacing: pads.gap
            Repeater {
                model: 8
                delegate: Items.Button {
                    id: samplePad

                    readonly property int number: index + 1
                    readonly property string pad: pads.deckBase + "Sampler/Pad" + number + "/"

                    State.QmlStateNode { id: play; path: samplePad.pad + "Play" }
                    State.QmlStateNode { id: playing; path: samplePad.pad + "PlayState" }
                    State.QmlStateNode { id: filled; path: samplePad.pad + "Filled" }
                    State.QmlStateNode { id: name; path: samplePad.pad + "Name" }
                    State.QmlStateNode { id: padColour; path: samplePad.pad + "PadColor" }

                    objectName: "samplerPad" + pads.deck + "_" + number
                    width: pads.padWidth
                    height: 60
                    fontSize: 15
                    text: name.text.length > 0 ? name.text : number
                    lit: playing.on
                    litColor: padColour.color.a > 0 ? padColour.color : ids.play
                    litTextColor: ids.background
                    border.color: filled.on ? (padColour.color.a > 0 ? padColour.color : ids.play) : "transparent"
                    border.width: 2
                    enabled: pads.clipDeck && play.available && play.editable && filled.on
                    // A tap is a full-velocity hit; the release lets a held pad go.
                    onHeld: play.setUnnormalized(127)
                    onReleased: play.setUnnormalized(0)
                }
            }
        }
    }
}
