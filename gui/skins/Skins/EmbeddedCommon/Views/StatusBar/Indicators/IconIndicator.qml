import QtQuick 2.12
import "../../.."
import "../Controls" as Controls

// A small lamp with a short label: lit in its colour while its state is on, dark otherwise.
Rectangle {
    id: indicator

    property alias text: label.text
    property bool lit: false
    property color litColor: ids.play
    property color litTextColor: ids.background

    Identifiers { id: ids }
    Controls.StatusBarComponentSizes { id: sizes }

    width: Math.max(sizes.indicatorWidth, label.implicitWidth + 16)
    height: sizes.indicatorHeight
    radius: 4
    color: lit ? litColor : "transparent"
    border.color: lit ? litColor : ids.button
    border.width: 2

    Text {
        id: label
        anchors.centerIn: parent
        color: indicator.lit ? indicator.litTextColor : ids.dimText
        font.pixelSize: sizes.indicatorFontSize
        font.bold: true
    }
}
