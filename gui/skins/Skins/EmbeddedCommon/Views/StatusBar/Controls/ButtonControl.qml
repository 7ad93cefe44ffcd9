import QtQuick 2.12
import "../../.."
import "../../../Items" as Items
import "../../../../Common/StateNodes" as State

// A button for one on/off state property: lit while it is on, a tap switches it.
Items.Button {
    id: control

    property string path
    readonly property alias on: node.on

    Identifiers { id: ids }
    State.QmlStateNode { id: node; path: control.path }

    height: 48
    fontSize: 18
    lit: node.on
    litColor: ids.play
    enabled: node.available && node.editable
    onClicked: node.toggle()
}
