import QtQuick 2.12
import "../.."

// The streaming accounts the player keeps a login for, by their labels; the logins themselves
// are never shown.
Column {
    id: panel

    // The library's accounts controller; null where the player keeps none.
    property var accounts: null
    readonly property var model: accounts ? accounts.model : null

    Identifiers { id: ids }

    objectName: "streamingAccountsPanel"
    spacing: 8

    Text {
        width: panel.width
        color: ids.text
        font.pixelSize: 24
        font.bold: true
        text: qsTr("Accounts")
    }
    Text {
        objectName: "streamingAccountsEmpty"
        width: panel.width
        visible: accountList.count === 0
        color: ids.dimText
        font.pixelSize: 20
        text: qsTr("No account is stored on this player")
    }
    Repeater {
        id: accountList
        model: panel.model
        delegate: Text {
            objectName: "streamingAccount" + index
            width: panel.width
            elide: Text.ElideRight
            color: ids.text
            font.pixelSize: 22
            text: model.display !== undefined ? model.display : ""
            // Signs in again with the stored account once the network has answered.
            MouseArea {
                anchors.fill: parent
                onClicked: if (panel.accounts && typeof panel.accounts.selectAccount === "function")
                               panel.accounts.selectAccount(parent.text)
            }
        }
    }
}
