import QtQuick 2.12
import "../../.."
import "../../../Items" as Items
import "../Indicators" as Indicators
import "../../../../Common/StateNodes" as State

// QUANTIZE: a tap switches quantize on or off; its lamp shows the grid while it is on.
Items.Button {
    id: control

    readonly property alias on: node.on

    Identifiers { id: ids }
    StatusBarComponentSizes { id: sizes }
    State.QmlStateNode { id: node; path: "/Engine/Master/QuantizeEnabled" }

    width: 190
    height: sizes.buttonHeight
    fontSize: sizes.fontSize
    text: ""
    lit: node.on
    litColor: ids.selection
    enabled: node.available && node.editable
    onClicked: node.toggle()

    Row {
        anchors.centerIn: parent
        spacing: 8
        Text {
            anchors.verticalCenter: parent.verticalCenter
            color: control.lit ? ids.background : ids.text
            font.pixelSize: sizes.fontSize
            font.bold: true
            text: qsTr("QUANTIZE")
        }
        Indicators.QuantizeIndicator {
            objectName: "quantizeIndicator"
            anchors.verticalCenter: parent.verticalCenter
            width: 44
            height: 32
            litColor: ids.background
            litTextColor: ids.selection
        }
    }
}
