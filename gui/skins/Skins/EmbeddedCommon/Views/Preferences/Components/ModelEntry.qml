import QtQuick 2.12
import "../../.."

// What the player is: its model, and the product code it reports to the update server.
Entry {
    id: entry

    readonly property string model: Tessel.configurationName()
    readonly property string code: Tessel.productCode()

    Identifiers { id: ids }

    title: qsTr("Model")

    Text {
        objectName: entry.objectName + "Value"
        anchors { left: parent.left; right: parent.right; verticalCenter: parent.verticalCenter }
        elide: Text.ElideRight
        color: ids.text
        font.pixelSize: 24
        text: entry.model.length === 0 ? qsTr("Unknown")
              : entry.code.length > 0 && entry.code !== entry.model ? qsTr("%1 (%2)").arg(entry.model).arg(entry.code)
              : entry.model
    }
}
