import QtQuick 2.12
import "../../.."
import "../Controls" as Controls
import "../../../../Common/StateNodes" as State

// A state property's text under a short caption; hidden while the property does not exist.
Column {
    id: indicator

    property string path
    property alias caption: captionText.text
    readonly property alias text: valueText.text

    Identifiers { id: ids }
    Controls.StatusBarComponentSizes { id: sizes }
    State.QmlStateNode { id: node; path: indicator.path }

    visible: node.available

    Text {
        id: captionText
        color: ids.dimText
        font.pixelSize: sizes.indicatorFontSize
    }
    Text {
        id: valueText
        color: ids.text
        font.pixelSize: sizes.fontSize
        font.bold: true
        text: node.text
    }
}
