import QtQuick 2.12
import "../.."

// The licences of the software the player is built from, to read and scroll; OK or its close
// button puts it away. Without licence texts installed it says so. Its owner gives the layer
// under it.
CustomizableDialog {
    id: box

    property string licenseText: ""

    objectName: "licensesBoxDialog"
    width: 900
    closable: true
    title: qsTr("Licences")
    buttons: [{ name: "Ok", text: qsTr("OK") }]
    onCloseRequested: open = false

    Identifiers { id: ids }

    Flickable {
        id: scroller
        objectName: "licensesText"
        width: parent.width
        height: Math.min(contentHeight, 420)
        contentHeight: text.height
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        Text {
            id: text
            width: scroller.width
            wrapMode: Text.Wrap
            color: ids.dimText
            font.pixelSize: 18
            text: box.licenseText.length > 0 ? box.licenseText
                  : qsTr("This player's software is built with Qt and other open source components under their own licences. Their licence texts are not installed on this player.")
        }
    }
}
