import QtQuick 2.12
import "../../.."
import "../../../Items" as Items
import "../../../../Common/StateNodes" as State

// The DJ effects of the mixer channels: the switch that enables them, each channel's effect
// (its type, its beat length, its second parameter, its wet/dry mix and its on/off), the
// channel's sweep knob as its filter or its wash (the tempo's echo), and the risers over the
// mix. A channel without an effect shows why.
Rectangle {
    id: view

    signal closeRequested()

    Identifiers { id: ids }
    State.QmlStateNode { id: enabledAll; path: "/Engine/Mixer/DJFxEnabled" }
    // The player builds the wash into its channels or not.
    State.QmlStateNode { id: washBuilt; path: "/Configuration/SweepFx/Wash" }

    objectName: "djFxView"
    color: ids.background
    // Touches stay in the view.
    MouseArea { anchors.fill: parent }

    Item {
        id: header
        anchors { left: parent.left; right: parent.right; top: parent.top; margins: 8 }
        height: 48

        Text {
            anchors { left: parent.left; verticalCenter: parent.verticalCenter }
            color: ids.text
            font.pixelSize: 22
            font.bold: true
            text: qsTr("EFFECTS")
        }
        Row {
            anchors { horizontalCenter: parent.horizontalCenter; verticalCenter: parent.verticalCenter }
            spacing: 8
            ButtonControl {
                objectName: "djFxEnable"
                width: 140
                path: "/Engine/Mixer/DJFxEnabled"
                text: qsTr("FX ENABLED")
                litColor: ids.selection
                visible: available
                readonly property bool available: enabledAll.available
            }
            // Each riser: on/off, its three pads (a tap latches a rise, another lets it go)
            // and whether it rises or falls.
            Repeater {
                model: 2
                delegate: Row {
                    id: riser

                    readonly property int number: index + 1
                    readonly property string base: "/Engine/Mixer/Main/RiserFX" + number + "/"

                    spacing: 4
                    visible: riserOn.enabled
                    ButtonControl {
                        id: riserOn
                        objectName: "riserOn" + riser.number
                        width: 110
                        path: riser.base + "Active"
                        text: qsTr("RISER %1").arg(riser.number)
                        litColor: ids.cue
                    }
                    Repeater {
                        model: 3
                        delegate: ButtonControl {
                            objectName: "riserPad" + riser.number + "_" + (index + 1)
                            width: 44
                            path: riser.base + "Toggle" + (index + 1)
                            text: index + 1
                            litColor: ids.cue
                            enabled: riserOn.on
                        }
                    }
                    ButtonControl {
                        objectName: "riserFall" + riser.number
                        width: 72
                        path: riser.base + "Direction"
                        text: on ? qsTr("FALL") : qsTr("RISE")
                        litColor: ids.selection
                    }
                }
            }
        }
        Items.Button {
            objectName: "djFxClose"
            anchors { right: parent.right; verticalCenter: parent.verticalCenter }
            width: 120
            height: 48
            fontSize: 18
            text: qsTr("CLOSE")
            onClicked: view.closeRequested()
        }
    }

    Row {
        anchors { left: parent.left; right: parent.right; top: header.bottom; bottom: parent.bottom; margins: 8 }
        spacing: 16

        Repeater {
            model: 2
            delegate: Item {
                id: channel

                readonly property int number: index + 1
                readonly property string base: "/Engine/Mixer/Channel" + number + "/"
                readonly property string fx: base + "DJFx/"
                readonly property bool hasFx: type.available
                // While the effects are switched off the engine takes no change of them.
                readonly property bool usable: hasFx && (!enabledAll.available || enabledAll.on) && active.editable
                readonly property color tint: deckColour.color.a > 0 && deckColour.color !== Qt.rgba(1, 1, 1, 1)
                                               ? deckColour.color : (number === 1 ? ids.sync : ids.cue)

                State.QmlStateNode { id: type; path: channel.fx + "Type" }
                State.QmlStateNode { id: rate; path: channel.fx + "Rate" }
                State.QmlStateNode { id: amount; path: channel.fx + "Amount" }
                State.QmlStateNode { id: mix; path: channel.fx + "Mix" }
                State.QmlStateNode { id: active; path: channel.fx + "Active" }
                State.QmlStateNode { id: first; path: channel.fx + "VariantFirstParameter" }
                State.QmlStateNode { id: second; path: channel.fx + "VariantSecondParameter" }
                State.QmlStateNode { id: sweepType; path: channel.base + "SweepFx/Type" }
                State.QmlStateNode { id: sweep; path: channel.base + "SweepFx/Value" }
                State.QmlStateNode { id: deckColour; path: "/Engine/Deck" + channel.number + "/Color" }

                width: (parent.width - 16) / 2
                height: parent.height

                Rectangle {
                    anchors.fill: parent
                    color: ids.panel
                    radius: 6
                    border.color: active.on ? channel.tint : "transparent"
                    border.width: 2
                }

                Column {
                    anchors { fill: parent; margins: 10 }
                    spacing: 8

                    Item {
                        width: parent.width
                        height: 48
                        Text {
                            anchors { left: parent.left; verticalCenter: parent.verticalCenter }
                            color: channel.tint
                            font.pixelSize: 22
                            font.bold: true
                            text: qsTr("FX %1").arg(channel.number)
                        }
                        Text {
                            objectName: "djFxName" + channel.number
                            anchors { left: parent.left; leftMargin: 90; verticalCenter: parent.verticalCenter }
                            color: ids.text
                            font.pixelSize: 20
                            text: type.text
                        }
                        ButtonControl {
                            objectName: "djFxOn" + channel.number
                            anchors { right: parent.right; verticalCenter: parent.verticalCenter }
                            width: 120
                            path: channel.fx + "Active"
                            text: on ? qsTr("ON") : qsTr("OFF")
                            litColor: channel.tint
                            enabled: channel.usable
                        }
                    }

                    Text {
                        visible: !channel.hasFx || !channel.usable
                        width: parent.width
                        wrapMode: Text.WordWrap
                        color: ids.dimText
                        font.pixelSize: 18
                        text: !channel.hasFx ? qsTr("This channel has no effect.")
                                             : qsTr("The effects are switched off.")
                    }

                    Grid {
                        id: types
                        visible: channel.hasFx
                        columns: 5
                        spacing: 6
                        readonly property real cell: (parent.width - 4 * spacing) / 5
                        Repeater {
                            model: type.entries
                            delegate: Items.Button {
                                objectName: "djFxType" + channel.number + "_" + index
                                width: types.cell
                                height: 44
                                fontSize: 15
                                text: modelData
                                lit: type.index === index
                                litColor: channel.tint
                                enabled: channel.usable
                                onClicked: type.select(index)
                            }
                        }
                    }

                    Text {
                        visible: channel.hasFx
                        color: ids.dimText
                        font.pixelSize: 16
                        text: first.text === "-" ? qsTr("BEATS") : first.text.toUpperCase()
                    }
                    Grid {
                        id: rates
                        visible: channel.hasFx
                        columns: 7
                        spacing: 6
                        readonly property real cell: (parent.width - 6 * spacing) / 7
                        Repeater {
                            model: rate.entries
                            delegate: Items.Button {
                                objectName: "djFxRate" + channel.number + "_" + index
                                width: rates.cell
                                height: 44
                                fontSize: 15
                                text: modelData
                                lit: rate.index === index && first.text !== "-"
                                litColor: channel.tint
                                enabled: channel.usable && first.text !== "-"
                                onClicked: rate.select(index)
                            }
                        }
                    }

                    SliderControl {
                        visible: channel.hasFx
                        width: parent.width
                        label: second.text === "-" || second.text === "" ? qsTr("AMOUNT") : second.text.toUpperCase()
                        sliderName: "djFxAmount" + channel.number
                        valueName: "djFxAmountValue" + channel.number
                        value: amount.value
                        valueText: second.text === "-" ? "" : amount.text
                        capColor: channel.tint
                        enabled: channel.usable && second.text !== "-"
                        onMoved: amount.setValue(value)
                    }

                    SliderControl {
                        visible: channel.hasFx
                        width: parent.width
                        label: qsTr("WET/DRY")
                        sliderName: "djFxMix" + channel.number
                        valueName: "djFxMixValue" + channel.number
                        value: mix.value
                        valueText: mix.text
                        capColor: channel.tint
                        enabled: channel.hasFx && mix.editable
                        onMoved: mix.setValue(value)
                    }

                    // The sweep knob of the channel: as a dual filter low-pass to the left of the
                    // middle, high-pass to the right; as the wash an echo of half a beat to the
                    // left, of a beat to the right, deeper towards either end.
                    Item {
                        readonly property bool washing: sweepType.unnormalized === 2
                        visible: sweep.available
                        width: parent.width
                        height: filter.height
                        Column {
                            id: sweepChoice
                            anchors { left: parent.left; bottom: parent.bottom }
                            spacing: 4
                            Items.Button {
                                id: filterOn
                                objectName: "sweepFilterOn" + channel.number
                                width: 120
                                height: washOn.visible ? 36 : 48
                                fontSize: 18
                                text: qsTr("FILTER")
                                lit: sweepType.unnormalized === 1
                                litColor: channel.tint
                                enabled: sweepType.available && sweepType.editable
                                onClicked: sweepType.setUnnormalized(lit ? 0 : 1)
                            }
                            Items.Button {
                                id: washOn
                                objectName: "sweepWashOn" + channel.number
                                visible: washBuilt.text === "true"
                                width: 120
                                height: 36
                                fontSize: 18
                                text: qsTr("WASH")
                                lit: sweepType.unnormalized === 2
                                litColor: channel.tint
                                enabled: sweepType.available && sweepType.editable
                                onClicked: sweepType.setUnnormalized(lit ? 0 : 2)
                            }
                        }
                        SliderControl {
                            id: filter
                            anchors { left: sweepChoice.right; leftMargin: 12; right: parent.right }
                            label: parent.washing ? qsTr("ECHO ½ BEAT  |  ECHO 1 BEAT") : qsTr("LOW-PASS  |  HIGH-PASS")
                            sliderName: "sweepFilter" + channel.number
                            valueName: "sweepFilterValue" + channel.number
                            value: sweep.value
                            valueText: sweep.text
                            neutral: 0.5
                            capColor: channel.tint
                            enabled: (filterOn.lit || washOn.lit) && sweep.editable
                            onMoved: sweep.setValue(value)
                        }
                    }
                }
            }
        }
    }
}
