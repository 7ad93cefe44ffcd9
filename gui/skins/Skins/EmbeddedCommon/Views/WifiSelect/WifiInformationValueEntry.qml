import QtQuick 2.12
import "../.."

// A detail of one value (the state, the strength, an address); a dash while it is unknown.
WifiInformationEntry {
    id: entry

    property string value
    property string valueName

    Text {
        objectName: entry.valueName
        width: parent.width
        elide: Text.ElideRight
        color: ids.text
        font.pixelSize: 22
        text: entry.value.length > 0 ? entry.value : "-"
    }
    Identifiers { id: ids }
}
