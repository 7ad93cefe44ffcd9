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
// - SAMPLER: the deck's sixteen sampler pads, eight at a time, heard while the deck is switched
//   to a clip deck: a tap plays a filled pad, the button before each row of four plays the
//   row. LOAD, then a pad, opens the browser to fill that pad; BUSES shows the four buses the
//   pad columns play through (level, mute, solo).
// The pads share the width their parent gives them.
Column {
    id: pads

    property int deck: 1
    property bool deleting: false
    property int mode: 0
    // The sampler's second eight pads (rows 3 and 4) instead of the first.
    property bool secondBank: false
    // The next tap on a pad picks the pad the browser loads a sample into.
    property bool loading: false
    property bool showBuses: false
    readonly property int firstPad: secondBank ? 9 : 1
    readonly property string deckBase: "/Engine/Deck" + deck + "/"
    readonly property string base: deckBase + "Track/"
    readonly property bool hasTrack: loaded.on
    readonly property var modeNames: [qsTr("HOT CUE"), qsTr("LOOP"), qsTr("SLICER"), qsTr("SAMPLER")]
    readonly property var modeKeys: ["Cue", "Loop", "Slicer", "Sampler"]
    readonly property int gap: 8
    readonly property real padWidth: Math.floor((width - 3 * gap) / 4)
    // The sampler's rows start with their own play button, narrower than a pad.
    readonly property real rowButtonWidth: 56
    readonly property real samplePadWidth: Math.floor((width - rowButtonWidth - 4 * gap) / 4)

    Embedded.Identifiers { id: ids }
    State.QmlStateNode { id: loaded; path: pads.base + "SongLoaded" }
    State.QmlStateNode { id: slicer; path: pads.base + "Slicer/Active" }
    State.QmlStateNode { id: sampler; path: pads.deckBase + "Sampler/Pad1/Play" }
    // The sampler is heard in place of the track while the deck is a clip deck.
    State.QmlStateNode { id: deckType; path: pads.deckBase + "Type" }
    readonly property bool clipDeck: deckType.index === 1
    // The pad the browser loads into, while one is asked for.
    State.QmlStateNode { id: loadTarget; path: "/GUI/SamplerPadLoadTarget" }
    State.QmlStateNode { id: showBrowser; path: "/GUI/ShowBrowseView" }
    // The pads only take a sample on a clip deck: leaving it ends the choice.
    onClipDeckChanged: {
        if (!clipDeck)
            loading = false
        askingClip = false
    }
    // The mixer channel takes the sampler in place of the track, and unloads the track as it
    // does: with a track on the deck CLIP DECK asks first, naming what goes.
    property bool askingClip: false
    State.QmlStateNode { id: songName; path: pads.base + "SongName" }
    State.QmlStateNode { id: fileName; path: pads.base + "FileName" }
    readonly property string trackTitle: songName.text.length > 0 ? songName.text : fileName.text
    function toggleClipDeck() {
        if (clipDeck)
            deckType.select(0)
        else if (hasTrack)
            askingClip = true
        else
            deckType.select(1)
    }
    // The hint over the sampler's pads takes a strip of its own under them.
    readonly property bool samplerHintShown: mode === 3 && !showBuses && (!sampler.available || !clipDeck || loading)
    readonly property int samplerHintHeight: 28

    function loadInto(number) {
        loading = false
        if (!loadTarget.available)
            return
        loadTarget.translator.string = deckBase + "Sampler/Pad" + number
        showBrowser.set(true)
    }

    // The parent's width, less the margin the pads keep from its edge on either side.
    width: parent ? parent.width - 2 * anchors.leftMargin : 472
    spacing: 8
    // A deck without a track has no cues to delete.
    onHasTrackChanged: if (!hasTrack) deleting = false
    // The slicer plays while its pads are shown; leaving them hands the deck back to the track.
    onModeChanged: {
        deleting = false
        loading = false
        askingClip = false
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
            visible: pads.mode !== 3
            anchors { left: parent.left; verticalCenter: parent.verticalCenter }
            color: ids.dimText
            font.pixelSize: 16
            text: pads.mode === 0 ? qsTr("HOT CUES")
                  : pads.mode === 1 ? qsTr("AUTO LOOP (BEATS)")
                  : (slicer.on ? qsTr("SLICES OF THE NEXT 8 BEATS") : qsTr("SLICER"))
        }
        // The sampler's choices, one over each pad column.
        Loader {
            anchors { right: parent.right; verticalCenter: parent.verticalCenter }
            visible: pads.mode === 3 && sampler.available
            active: visible || status === Loader.Ready
            sourceComponent: Component {
                Row {
                    spacing: pads.gap
                    TextButton {
                        objectName: "clipDeck" + pads.deck
                        width: pads.padWidth
                        text: qsTr("CLIP DECK")
                        litColor: ids.play
                        lit: pads.clipDeck
                        enabled: deckType.available && deckType.editable
                        onClicked: pads.toggleClipDeck()
                    }
                    TextButton {
                        objectName: "samplerBank" + pads.deck
                        width: pads.padWidth
                        text: pads.secondBank ? qsTr("PADS 1-8") : qsTr("PADS 9-16")
                        enabled: !pads.showBuses
                        onClicked: pads.secondBank = !pads.secondBank
                    }
                    TextButton {
                        objectName: "samplerLoad" + pads.deck
                        width: pads.padWidth
                        text: qsTr("LOAD")
                        litColor: ids.selection
                        lit: pads.loading
                        enabled: pads.clipDeck && loadTarget.available && !pads.showBuses
                        onClicked: pads.loading = !pads.loading
                    }
                    TextButton {
                        objectName: "samplerBuses" + pads.deck
                        width: pads.padWidth
                        text: qsTr("BUSES")
                        litColor: ids.selection
                        lit: pads.showBuses
                        onClicked: {
                            pads.loading = false
                            pads.showBuses = !pads.showBuses
                        }
                    }
                }
            }
        }
        TextButton {
            objectName: "quickCueDelete" + pads.deck
            visible: pads.mode === 0
            anchors { right: parent.right; verticalCenter: parent.verticalCenter }
            width: pads.padWidth
            text: qsTr("DELETE")
            litColor: ids.warning
            lit: pads.deleting
            enabled: pads.hasTrack
            onClicked: pads.deleting = !pads.deleting
        }
    }

    // Each mode's pads are made when the mode is first picked and then stay laid out, so that
    // a later mode switch only shows another grid.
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
        Loader {
            visible: pads.mode === 1
            active: visible || status === Loader.Ready
            sourceComponent: Component {
                Grid {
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
            }
        }

        // Slices: held to play, as a pad is.
        Loader {
            visible: pads.mode === 2
            active: visible || status === Loader.Ready
            sourceComponent: Component {
                Grid {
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
            }
        }

        // The sampler's pads, a row of four after each row's play button: a filled pad plays
        // on a tap (a looping pad until tapped again); while LOAD is lit a tap on any pad opens
        // the browser for it.
        Loader {
            visible: pads.mode === 3 && !pads.showBuses
            active: visible || status === Loader.Ready
            sourceComponent: Component {
                Grid {
                    id: samplerGrid
                    columns: 5
                    spacing: pads.gap
                    Repeater {
                        model: 10
                        delegate: Item {
                            id: cell

                            readonly property bool rowStart: index % 5 === 0
                            // Rows of the shown bank: 1 and 2, or 3 and 4.
                            readonly property int row: Math.floor(index / 5) + (pads.secondBank ? 3 : 1)
                            readonly property int number: (row - 1) * 4 + index % 5

                            width: rowStart ? pads.rowButtonWidth : pads.samplePadWidth
                            height: pads.samplerHintShown ? (60 - (pads.samplerHintHeight + pads.gap) / 2) : 60

                            Items.Button {
                                id: rowButton

                                State.QmlStateNode { id: rowPlay; path: pads.deckBase + "Sampler/Row" + cell.row + "Play" }
                                State.QmlStateNode { id: rowPlaying; path: pads.deckBase + "Sampler/Row" + cell.row + "PlayState" }

                                objectName: "samplerRow" + pads.deck + "_" + cell.row
                                visible: cell.rowStart
                                anchors.fill: parent
                                fontSize: 15
                                text: "▶" + cell.row
                                lit: rowPlaying.on
                                litColor: ids.play
                                enabled: pads.clipDeck && rowPlay.available && rowPlay.editable && !pads.loading
                                onClicked: rowPlay.trigger()
                            }

                            Items.Button {
                                id: samplePad

                                readonly property string pad: pads.deckBase + "Sampler/Pad" + cell.number + "/"

                                State.QmlStateNode { id: play; path: samplePad.pad + "Play" }
                                State.QmlStateNode { id: playing; path: samplePad.pad + "PlayState" }
                                State.QmlStateNode { id: filled; path: samplePad.pad + "Filled" }
                                State.QmlStateNode { id: name; path: samplePad.pad + "Name" }
                                State.QmlStateNode { id: padColour; path: samplePad.pad + "PadColor" }

                                objectName: "samplerPad" + pads.deck + "_" + cell.number
                                visible: !cell.rowStart
                                anchors.fill: parent
                                fontSize: 15
                                text: name.text.length > 0 ? name.text : cell.number
                                lit: playing.on
                                litColor: padColour.color.a > 0 ? padColour.color : ids.play
                                litTextColor: ids.background
                                border.color: pads.loading ? ids.selection
                                              : filled.on ? (padColour.color.a > 0 ? padColour.color : ids.play) : "transparent"
                                border.width: pads.loading ? 3 : 2
                                enabled: pads.loading ? play.available
                                                      : pads.clipDeck && play.available && play.editable && filled.on
                                // A tap is a full-velocity hit; the release lets a held pad go.
                                onHeld: if (!pads.loading) play.setUnnormalized(127)
                                onReleased: if (!pads.loading) play.setUnnormalized(0)
                                onClicked: if (pads.loading) pads.loadInto(cell.number)
                            }
                        }
                    }
                }
            }
        }

        // The four buses, one under each pad column: its level, and mute and solo.
        Loader {
            visible: pads.mode === 3 && pads.showBuses
            active: visible || status === Loader.Ready
            sourceComponent: Component {
                Row {
                    spacing: pads.gap
                    Repeater {
                        model: 4
                        delegate: Column {
                            id: bus

                            readonly property int number: index + 1
                            readonly property string base: pads.deckBase + "Sampler/Bus" + number

                            State.QmlStateNode { id: level; path: bus.base + "Level" }
                            State.QmlStateNode { id: mute; path: bus.base + "Mute" }
                            State.QmlStateNode { id: solo; path: bus.base + "Solo" }
                            State.QmlStateNode { id: meter; path: bus.base + "Meter" }

                            width: pads.padWidth
                            spacing: 4

                            Item {
                                width: parent.width
                                height: 20
                                Text {
                                    anchors { left: parent.left; verticalCenter: parent.verticalCenter }
                                    color: ids.dimText
                                    font.pixelSize: 14
                                    font.bold: true
                                    text: qsTr("BUS %1").arg(bus.number)
                                }
                                // What the bus plays now.
                                Rectangle {
                                    objectName: "samplerBusMeter" + pads.deck + "_" + bus.number
                                    anchors { right: parent.right; verticalCenter: parent.verticalCenter }
                                    width: 48
                                    height: 8
                                    radius: 2
                                    color: ids.button
                                    Rectangle {
                                        width: parent.width * Math.max(0, Math.min(1, meter.value))
                                        height: parent.height
                                        radius: 2
                                        color: ids.play
                                    }
                                }
                            }
                            Items.Slider {
                                objectName: "samplerBusLevel" + pads.deck + "_" + bus.number
                                width: parent.width
                                height: 36
                                orientation: Qt.Horizontal
                                centreMark: false
                                showFill: true
                                value: level.value
                                capColor: ids.text
                                enabled: level.available && level.editable
                                onMoved: level.setValue(value)
                            }
                            Row {
                                spacing: 4
                                Items.Button {
                                    objectName: "samplerBusMute" + pads.deck + "_" + bus.number
                                    width: (bus.width - 4) / 2
                                    height: 60
                                    fontSize: 14
                                    text: qsTr("MUTE")
                                    lit: mute.on
                                    litColor: ids.warning
                                    enabled: mute.available && mute.editable
                                    onClicked: mute.toggle()
                                }
                                Items.Button {
                                    objectName: "samplerBusSolo" + pads.deck + "_" + bus.number
                                    width: (bus.width - 4) / 2
                                    height: 60
                                    fontSize: 14
                                    text: qsTr("SOLO")
                                    lit: solo.on
                                    litColor: ids.selection
                                    enabled: solo.available && solo.editable
                                    onClicked: solo.toggle()
                                }
                            }
                        }
                    }
                }
            }
        }

        // Why the pads do not play, in a strip under them (the pads make room for it).
        Rectangle {
            objectName: "samplerHintStrip" + pads.deck
            visible: pads.samplerHintShown
            anchors { left: parent.left; right: parent.right; bottom: parent.bottom }
            height: pads.samplerHintHeight
            color: "#cc000000"
            Text {
                objectName: "samplerHint" + pads.deck
                anchors.centerIn: parent
                width: Math.min(implicitWidth, parent.width - 8)
                horizontalAlignment: Text.AlignHCenter
                fontSizeMode: Text.HorizontalFit
                minimumPixelSize: 10
                color: pads.loading ? ids.selection : ids.text
                font.pixelSize: 15
                font.bold: true
                text: !sampler.available ? qsTr("THIS DECK HAS NO SAMPLER")
                      : pads.loading ? qsTr("TAP A PAD TO CHOOSE ITS SAMPLE")
                      : pads.hasTrack ? qsTr("THE DECK PLAYS ITS TRACK: CLIP DECK UNLOADS IT FOR THE PADS")
                      : qsTr("NO TRACK ON THE DECK: TAP CLIP DECK FOR THE PADS")
            }
        }
        // CLIP DECK on a deck with a track: what it does, before it does it.
        Rectangle {
            objectName: "clipDeckQuestion" + pads.deck
            visible: pads.askingClip && pads.mode === 3
            anchors.fill: parent
            z: 3
            radius: 6
            color: ids.panel
            border.color: ids.warning
            border.width: 2
            MouseArea { anchors.fill: parent }
            Text {
                objectName: "clipDeckQuestionText" + pads.deck
                anchors { left: parent.left; right: parent.right; top: parent.top; margins: 10 }
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                maximumLineCount: 2
                elide: Text.ElideRight
                color: ids.text
                font.pixelSize: 16
                text: qsTr("CLIP DECK unloads \"%1\" from deck %2: the pads play in its place.")
                          .arg(pads.trackTitle).arg(pads.deck)
            }
            Row {
                anchors { horizontalCenter: parent.horizontalCenter; bottom: parent.bottom; bottomMargin: 10 }
                spacing: pads.gap
                TextButton {
                    objectName: "clipDeckConfirm" + pads.deck
                    width: pads.padWidth * 1.5
                    text: qsTr("UNLOAD AND CLIP")
                    litColor: ids.warning
                    lit: true
                    onClicked: {
                        pads.askingClip = false
                        deckType.select(1)
                    }
                }
                TextButton {
                    objectName: "clipDeckCancel" + pads.deck
                    width: pads.padWidth
                    text: qsTr("CANCEL")
                    onClicked: pads.askingClip = false
                }
            }
        }
    }
}
