import QtQuick 2.12
import "../.."
import "../../Items" as Items

// A detail the user can switch (connecting on its own): ON or OFF, changed by a tap.
WifiInformationEntry {
    id: entry

    property bool checked: false
    property string buttonName

    signal toggled()

    Items.Button {
        objectName: entry.buttonName
        width: 140
        height: 48
        text: entry.checked ? qsTr("ON") : qsTr("OFF")
        lit: entry.checked
        litColor: ids.selection
        enabled: entry.enabled
        onClicked: entry.toggled()
    }
    Identifiers { id: ids }
}
