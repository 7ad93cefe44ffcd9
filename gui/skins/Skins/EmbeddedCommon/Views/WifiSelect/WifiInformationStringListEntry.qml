import QtQuick 2.12
import "../.."

// A detail of several values (the security methods, the name servers), one per line.
WifiInformationEntry {
    id: entry

    property var values: []
    property string valueName
    readonly property var shown: values && values.length > 0 ? values : ["-"]

    Column {
        objectName: entry.valueName
        width: parent.width
        Repeater {
            model: entry.shown
            delegate: Text {
                width: parent.width
                elide: Text.ElideRight
                color: ids.text
                font.pixelSize: 22
                text: String(modelData)
            }
        }
    }
    Identifiers { id: ids }
}
