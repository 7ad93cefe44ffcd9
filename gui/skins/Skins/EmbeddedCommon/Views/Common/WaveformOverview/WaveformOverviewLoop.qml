import QtQuick 2.12
import "../../.."
import "../../../../Common/StateNodes" as State

// The deck's current loop on the overview: its span, bright while it plays.
Rectangle {
    id: loop

    property int deck: 1
    property real trackLength: 0
    readonly property string base: "/Engine/Deck" + deck + "/Track/"
    readonly property real inPosition: loopIn.available ? loopIn.translator.value : -1
    readonly property real outPosition: loopOut.available ? loopOut.translator.value : -1
    readonly property bool isSet: trackLength > 0 && inPosition >= 0 && outPosition > inPosition

    Identifiers { id: ids }
    State.QmlStateNode { id: loopIn; path: loop.base + "CurrentLoopInPosition" }
    State.QmlStateNode { id: loopOut; path: loop.base + "CurrentLoopOutPosition" }
    State.QmlStateNode { id: loopState; path: loop.base + "LoopEnableState" }

    objectName: "overviewLoop" + deck
    visible: isSet
    x: isSet ? inPosition / trackLength * (parent ? parent.width : 0) : 0
    // At least two pixels, so that a short loop still shows on a long track.
    width: isSet ? Math.max(2, (outPosition - inPosition) / trackLength * (parent ? parent.width : 0)) : 0
    height: parent ? parent.height : 0
    color: Qt.rgba(ids.selection.r, ids.selection.g, ids.selection.b, loopState.on ? 0.5 : 0.25)
    border.color: ids.selection
    border.width: loopState.on ? 1 : 0
}
