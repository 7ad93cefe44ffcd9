import QtQuick 2.12
import "../.."

// The licences of the software the player is built from, to read and scroll; its close button
// puts it away. Without licence texts installed it says so.
MainLayerBlur {
    id: layer

    property string licenseText: ""

    onOutsideTapped: open = false

    CustomizableDialog {
        id: box
        objectName: "licensesBoxDialog"
        anchors.centerIn: parent
        open: layer.open
        closesOnButton: false
        width: 900
        closable: true
        title: qsTr("Licences")
        onCloseRequested: layer.open = false
        buttons: [{ name: "Ok", text: qsTr("OK") }]
        onButtonClicked: layer.open = false

        Identifiers { id: ids }

        Flickable {
            id: scroller
            objectName: "licensesText"
            width: parent.width
            height: Math.min(contentHeight, layer.height - 320)
            contentHeight: text.height
            clip: true
            boundsBehavior: Flickable.StopAtBounds
            Text {
                id: text
                width: scroller.width
                wrapMode: Text.Wrap
                color: ids.dimText
                font.pixelSize: 18
                text: layer.licenseText.length > 0 ? layer.licenseText
                      : qsTr("This player's software is built with Qt and other open source components under their own licences. Their licence texts are not installed on this player.")
            }
        }
    }
}
