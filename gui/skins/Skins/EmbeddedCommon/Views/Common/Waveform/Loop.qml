import QtQuick 2.12
import Tessel 1.0
import "../../.."
import "../../../../Common/StateNodes" as State

// The deck's current loop on the scrolling waveform: its span and its in and out points, bright
// while the loop plays and dim while it is only set. The waveform draws the parts itself, so they
// are its children; this item only holds their state.
Item {
    id: loop

    property int deck: 1
    property Item waveForm: null
    readonly property string base: "/Engine/Deck" + deck + "/Track/"
    readonly property real inPosition: loopIn.available ? loopIn.translator.value : -1
    readonly property real outPosition: loopOut.available ? loopOut.translator.value : -1
    readonly property bool isSet: inPosition >= 0 && outPosition > inPosition
    readonly property bool active: isSet && loopState.on
    readonly property color color: active ? ids.selection : Qt.rgba(ids.selection.r, ids.selection.g, ids.selection.b, 0.5)

    Identifiers { id: ids }
    State.QmlStateNode { id: loopIn; path: loop.base + "CurrentLoopInPosition" }
    State.QmlStateNode { id: loopOut; path: loop.base + "CurrentLoopOutPosition" }
    State.QmlStateNode { id: loopState; path: loop.base + "LoopEnableState" }

    LoopBody {
        parent: loop.waveForm
        waveForm: loop.waveForm
        visible: loop.isSet
        samplePosition: loop.inPosition
        sampleLength: loop.outPosition - loop.inPosition
        color: Qt.rgba(loop.color.r, loop.color.g, loop.color.b, loop.active ? 0.35 : 0.15)
    }
    LoopInMarker {
        objectName: "waveformLoopIn" + loop.deck
        parent: loop.waveForm
        waveForm: loop.waveForm
        visible: loop.isSet
        samplePosition: loop.inPosition
        color: loop.color
    }
    LoopOutMarker {
        objectName: "waveformLoopOut" + loop.deck
        parent: loop.waveForm
        waveForm: loop.waveForm
        visible: loop.isSet
        samplePosition: loop.outPosition
        color: loop.color
    }
}
