import QtQuick 2.12
import "../../.."
import "../../../Items" as Items
import "../../../../Common/StateNodes" as State

// A preference set by sliding: a list of steps (brightness Low to Max) or a number, with what
// it is at beside the slider.
Entry {
    id: entry

    property alias path: preference.path
    readonly property bool stepped: preference.entries.length > 1
    readonly property real position: stepped ? Math.max(0, preference.index) / (preference.entries.length - 1)
                                             : preference.value

    Identifiers { id: ids }
    State.QmlStateNode { id: preference }

    enabled: preference.available && preference.editable
    opacity: enabled ? 1.0 : 0.4

    Items.Slider {
        id: slider
        objectName: entry.objectName + "Slider"
        anchors { left: parent.left; verticalCenter: parent.verticalCenter }
        width: Math.min(420, parent.width - valueText.width - 24)
        height: 48
        orientation: Qt.Horizontal
        centreMark: false
        showFill: true
        value: entry.position
        onMoved: {
            if (entry.stepped)
                preference.select(Math.round(value * (preference.entries.length - 1)))
            else
                preference.setValue(value)
        }
        onResetRequested: preference.reset()
    }
    Text {
        id: valueText
        objectName: entry.objectName + "Value"
        anchors { left: slider.right; leftMargin: 24; verticalCenter: parent.verticalCenter }
        width: 120
        color: ids.text
        font.pixelSize: 24
        font.bold: true
        text: preference.text
    }
}
