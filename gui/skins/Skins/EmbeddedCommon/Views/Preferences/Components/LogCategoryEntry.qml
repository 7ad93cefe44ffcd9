import QtQuick 2.12
import "../../.."
import "../../../Items" as Items
import "../../../../Common/StateNodes" as State

// The log output of one part of the program: which kinds of message it writes. The switch
// text holds a "1" or "0" per kind: information, debug, warning, critical.
Entry {
    id: entry

    // The part's logging name ("vey.tessel.gui", say).
    property string category
    readonly property var kinds: [qsTr("INFO"), qsTr("DEBUG"), qsTr("WARNING"), qsTr("CRITICAL")]
    readonly property string switches: preference.text.length === 4 ? preference.text : "0000"

    function switched(kind) {
        var text = entry.switches
        return text.substr(0, kind) + (text.charAt(kind) === "1" ? "0" : "1") + text.substr(kind + 1)
    }

    Identifiers { id: ids }
    State.QmlStateNode { id: preference; path: entry.category.length > 0 ? "/Debug/" + entry.category : "" }

    title: category
    labelWidth: 420
    enabled: preference.available
    opacity: enabled ? 1.0 : 0.4

    Flow {
        anchors { left: parent.left; right: parent.right; verticalCenter: parent.verticalCenter }
        spacing: 8
        Repeater {
            model: entry.kinds
            delegate: Items.TextButton {
                objectName: entry.objectName + "Kind" + index
                height: 56
                width: 124
                fontSize: 18
                text: modelData
                lit: entry.switches.charAt(index) === "1"
                litColor: ids.selection
                onClicked: preference.translator.string = entry.switched(index)
            }
        }
    }
}
