import QtQuick 2.12
import "../../.."
import "../../../../Common/StateNodes" as State

// Lit while quantize is on; with it the grid that the cues and loops snap to.
IconIndicator {
    id: indicator

    readonly property bool on: enabled.on

    Identifiers { id: ids }
    State.QmlStateNode { id: enabled; path: "/Engine/Master/QuantizeEnabled" }
    State.QmlStateNode { id: grid; path: "/Client/Preferences/Profile/Application/QuantizeToGrid" }

    lit: on
    litColor: ids.selection
    text: grid.text.length > 0 ? "Q " + grid.text : "Q"
}
