import QtQuick 2.12
import "../.."
import "../../Items" as Items
import "../../../Common/StateNodes" as State

// A deck's auto loop: its length in beats with halve and double, and the button that engages a
// loop of that length or leaves the loop that plays.
Row {
    id: autoLoop

    property int deck: 1
    readonly property string base: "/Engine/Deck" + deck + "/Track/"
    readonly property bool hasTrack: loaded.on

    Identifiers { id: ids }
    State.QmlStateNode { id: loaded; path: autoLoop.base + "SongLoaded" }
    State.QmlStateNode { id: length; path: autoLoop.base + "AutoLoopIndex" }
    State.QmlStateNode { id: enable; path: autoLoop.base + "AutoLoopEnable" }
    State.QmlStateNode { id: engaged; path: autoLoop.base + "AutoLoopEnableState" }
    // A step up doubles, a step down halves: the loop that plays, or the length for the next one.
    State.QmlStateNode { id: halveDouble; path: autoLoop.base + "LoopHalveDouble" }

    spacing: 8

    Items.Button {
        objectName: "loopHalve" + autoLoop.deck
        width: 72
        height: 56
        text: "½"
        enabled: autoLoop.hasTrack && halveDouble.available && halveDouble.editable
        onClicked: halveDouble.step(false)
    }
    Column {
        width: 96
        anchors.verticalCenter: parent.verticalCenter
        opacity: autoLoop.hasTrack && length.available ? 1.0 : 0.4
        Text {
            objectName: "loopLength" + autoLoop.deck
            anchors.horizontalCenter: parent.horizontalCenter
            color: ids.text
            font.pixelSize: 26
            font.bold: true
            text: length.text.length > 0 ? length.text : "--"
        }
        Text {
            anchors.horizontalCenter: parent.horizontalCenter
            color: ids.dimText
            font.pixelSize: 14
            text: qsTr("BEATS")
        }
    }
    Items.Button {
        objectName: "loopDouble" + autoLoop.deck
        width: 72
        height: 56
        text: "×2"
        enabled: autoLoop.hasTrack && halveDouble.available && halveDouble.editable
        onClicked: halveDouble.step(true)
    }
    Items.Button {
        objectName: "autoLoopButton" + autoLoop.deck
        width: 144
        height: 56
        text: engaged.on ? qsTr("EXIT LOOP") : qsTr("AUTO LOOP")
        fontSize: 18
        litColor: ids.cue
        lit: engaged.on
        enabled: autoLoop.hasTrack && enable.available && enable.editable
        onClicked: enable.trigger()
    }
}
