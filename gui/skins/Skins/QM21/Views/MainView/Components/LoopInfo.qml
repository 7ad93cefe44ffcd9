import QtQuick 2.12
import "../../../../EmbeddedCommon" as Embedded
import "../../../../Common/StateNodes" as State

// LOOP, lit while a loop plays on the deck (an auto loop or a stored loop region), with the
// auto loop's length in beats.
Rectangle {
    id: loopInfo

    property int deck: 1
    readonly property string base: "/Engine/Deck" + deck + "/Track/"
    readonly property bool lit: autoLoop.on || region.on

    Embedded.Identifiers { id: ids }
    State.QmlStateNode { id: autoLoop; path: loopInfo.base + "AutoLoopEnableState" }
    State.QmlStateNode { id: region; path: loopInfo.base + "CurrentLoopRegionIsActive" }
    State.QmlStateNode { id: length; path: loopInfo.base + "AutoLoopIndex" }

    objectName: "loopInfo" + deck
    width: 72
    height: 56
    radius: 4
    color: lit ? ids.play : "transparent"
    border.color: lit ? ids.play : ids.button
    border.width: 2

    Column {
        anchors.centerIn: parent
        Text {
            anchors.horizontalCenter: parent.horizontalCenter
            color: loopInfo.lit ? ids.background : ids.dimText
            font.pixelSize: 14
            font.bold: true
            text: qsTr("LOOP")
        }
        Text {
            anchors.horizontalCenter: parent.horizontalCenter
            visible: autoLoop.on
            color: ids.background
            font.pixelSize: 14
            font.bold: true
            text: length.text
        }
    }
}
