import QtQuick 2.12
import "../../../../EmbeddedCommon" as Embedded
import "../../../../EmbeddedCommon/Items" as Items
import "../../../../Common/StateNodes" as State

// The decks on either side of the mixer: the deck each side shows now ("/GUI/Decks/ActiveDecks",
// which follows the deck layers; decks 1 and 2 before it is known), and between them the
// player's own mixer. Each mixer column is the channel of the deck on its side; a control the
// device configuration leaves out of the mixer is not shown.
Item {
    id: infos

    State.QmlStateNode { id: activeDecks; path: "/GUI/Decks/ActiveDecks" }

    readonly property var decks: activeDecks.entries.length > 1 ? activeDecks.entries : ["1", "2"]
    readonly property real stripWidth: 240
    readonly property real deckWidth: (width - stripWidth) / 2

    Embedded.Identifiers { id: ids }

    LoadedTrackInfo {
        deck: parseInt(infos.decks[0])
        x: 0
        width: infos.deckWidth
        height: infos.height
    }

    LoadedTrackInfo {
        deck: parseInt(infos.decks[1])
        x: infos.deckWidth + infos.stripWidth
        width: infos.deckWidth
        height: infos.height
    }

    Rectangle {
        id: strip

        objectName: "mixerStrip"
        x: infos.deckWidth
        width: infos.stripWidth
        height: infos.height
        color: ids.background
        border.color: "#333333"

        Row {
            id: channels
            anchors { top: parent.top; left: parent.left; right: parent.right; bottom: masterSection.top }
            anchors.margins: 4
            spacing: 8

            Repeater {
                model: infos.decks.slice(0, 2)

                delegate: Item {
                    id: channel

                    readonly property int number: parseInt(modelData)
                    readonly property string base: "/Engine/Mixer/Channel" + number + "/"

                    objectName: "mixerChannel" + number
                    width: (channels.width - channels.spacing) / 2
                    height: channels.height

                    State.QmlStateNode { id: sweepType; path: channel.base + "SweepFx/Type" }
                    State.QmlStateNode { id: pfl; path: channel.base + "PFL" }
                    State.QmlStateNode { id: level; path: channel.base + "Volume/Level" }

                    Column {
                        id: knobs
                        anchors { top: parent.top; left: parent.left; right: parent.right }
                        spacing: 4

                        Text {
                            anchors.horizontalCenter: parent.horizontalCenter
                            color: ids.dimText
                            font.pixelSize: 14
                            font.bold: true
                            text: qsTr("CH %1").arg(channel.number)
                        }

                        // Knobs as lying sliders: centre is neutral for every one of them.
                        Repeater {
                            model: [
                                { name: "trim", label: qsTr("TRIM"), path: "Trim/Knob" },
                                { name: "eqHigh", label: qsTr("HI"), path: "Equalizer/EqHigh" },
                                { name: "eqMid", label: qsTr("MID"), path: "Equalizer/EqMid" },
                                { name: "eqLow", label: qsTr("LOW"), path: "Equalizer/EqLow" },
                                { name: "channelFilter", label: qsTr("FILTER"), path: "SweepFx/Value" }
                            ]

                            delegate: Item {
                                id: knob

                                readonly property bool isFilter: modelData.name === "channelFilter"
                                // The sweep knob does something only with an effect chosen.
                                readonly property bool active: !isFilter || sweepType.unnormalized > 0
                                // The filter at either end lets nothing through: the knob says
                                // the channel is cut, not just where it stands.
                                readonly property bool cut: isFilter && sweepType.unnormalized === 1
                                                            && Math.abs(Math.round(node.unnormalized)) >= 100

                                width: knobs.width
                                height: 52
                                visible: node.available

                                State.QmlStateNode { id: node; path: channel.base + modelData.path }

                                Text {
                                    visible: !knob.isFilter
                                    anchors { left: parent.left; top: parent.top }
                                    color: ids.dimText
                                    font.pixelSize: 13
                                    text: modelData.label
                                }
                                // The filter's name is its switch: the channel's sweep effect on
                                // (the filter) or off.
                                Items.Button {
                                    objectName: "channelFilterOn" + channel.number
                                    visible: knob.isFilter && sweepType.available
                                    anchors { left: parent.left; top: parent.top }
                                    width: 56
                                    height: 22
                                    radius: 4
                                    fontSize: 12
                                    // The knob is the wash while the effect view chose it.
                                    text: sweepType.unnormalized === 2 ? qsTr("WASH") : modelData.label
                                    lit: knob.active
                                    litColor: ids.selection
                                    onClicked: sweepType.setUnnormalized(knob.active ? 0 : 1)
                                }
                                Text {
                                    objectName: modelData.name + "Value" + channel.number
                                    anchors { right: parent.right; top: parent.top }
                                    color: knob.cut ? ids.warning : knob.active ? ids.text : ids.dimText
                                    font.pixelSize: 14
                                    font.bold: true
                                    // The sweep's own text lacks its unit: the knob reads in percent.
                                    text: !knob.active ? qsTr("OFF")
                                        : knob.cut ? qsTr("CUT")
                                        : knob.isFilter ? qsTr("%1 %").arg(Math.round(node.unnormalized) || 0) : node.text
                                }
                                Items.Slider {
                                    objectName: modelData.name + channel.number
                                    anchors { left: parent.left; right: parent.right; bottom: parent.bottom }
                                    height: 28
                                    orientation: Qt.Horizontal
                                    showFill: true
                                    fillFromCentre: true
                                    fillColor: knob.cut ? ids.warning : ids.selection
                                    capColor: knob.cut ? ids.warning : ids.text
                                    enabled: knob.active && node.editable
                                    value: node.value
                                    onMoved: node.setValue(value)
                                    onResetRequested: node.reset()
                                }
                            }
                        }

                        Items.Button {
                            objectName: "mixerCue" + channel.number
                            visible: pfl.available
                            width: knobs.width
                            height: 36
                            fontSize: 16
                            text: qsTr("CUE")
                            lit: pfl.on
                            litColor: ids.cue
                            onClicked: pfl.toggle()
                        }
                    }

                    Text {
                        id: levelText
                        objectName: "channelFaderValue" + channel.number
                        visible: level.available
                        anchors { top: knobs.bottom; topMargin: 6; horizontalCenter: parent.horizontalCenter }
                        color: ids.text
                        font.pixelSize: 16
                        font.bold: true
                        text: level.text
                    }
                    Items.Slider {
                        objectName: "channelFader" + channel.number
                        visible: level.available
                        anchors { top: levelText.bottom; topMargin: 4; bottom: parent.bottom; horizontalCenter: parent.horizontalCenter }
                        width: 64
                        reversed: true
                        centreMark: false
                        showFill: true
                        enabled: level.editable
                        value: level.value
                        onMoved: level.setValue(value)
                        onResetRequested: level.reset()
                    }
                }
            }
        }

        // The crossfader and what the headphones hear, across both channels.
        Column {
            id: masterSection
            anchors { left: parent.left; right: parent.right; bottom: parent.bottom; margins: 4 }
            spacing: 4

            Repeater {
                model: [
                    { name: "crossfader", label: qsTr("X-FADER"), path: "/Engine/Mixer/CrossfaderPosition", left: "A", right: "B" },
                    { name: "cueMix", label: qsTr("CUE MIX"), path: "/Engine/Mixer/Cue/CueMix/Blend", left: qsTr("CUE"), right: qsTr("MAIN") }
                ]

                delegate: Item {
                    width: masterSection.width
                    height: 56
                    visible: node.available

                    State.QmlStateNode { id: node; path: modelData.path }

                    Text {
                        anchors { left: parent.left; top: parent.top }
                        color: ids.dimText
                        font.pixelSize: 13
                        text: modelData.label + "  " + modelData.left + " / " + modelData.right
                    }
                    Text {
                        objectName: modelData.name + "Value"
                        anchors { right: parent.right; top: parent.top }
                        color: ids.text
                        font.pixelSize: 14
                        font.bold: true
                        text: node.text
                    }
                    Items.Slider {
                        objectName: modelData.name
                        anchors { left: parent.left; right: parent.right; bottom: parent.bottom }
                        height: 34
                        orientation: Qt.Horizontal
                        enabled: node.editable
                        value: node.value
                        onMoved: node.setValue(value)
                        onResetRequested: node.reset()
                    }
                }
            }
        }
    }
}
