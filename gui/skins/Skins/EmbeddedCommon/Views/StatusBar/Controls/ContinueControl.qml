import QtQuick 2.12
import "../../.."
import "../../../Items" as Items
import "../Indicators" as Indicators
import "../../../../Common/StateNodes" as State

// CONTINUE: a tap switches on or off whether a deck goes on with the list's next track at the
// end of its track.
Items.Button {
    id: control

    readonly property alias on: node.on

    Identifiers { id: ids }
    StatusBarComponentSizes { id: sizes }
    State.QmlStateNode { id: node; path: "/Client/Preferences/Profile/Application/AutoPlay" }

    width: 170
    height: sizes.buttonHeight
    fontSize: sizes.fontSize
    text: ""
    lit: node.on
    litColor: ids.play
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
            text: qsTr("CONTINUE")
        }
        Indicators.ContinueIndicator {
            objectName: "continueIndicator"
            anchors.verticalCenter: parent.verticalCenter
            width: 44
            height: 32
            litColor: ids.background
            litTextColor: ids.play
        }
    }
}
