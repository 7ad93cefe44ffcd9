import QtQuick 2.12
import "../.."
import "../../Items" as Items

// The services of the player: a tap makes one the browser's streaming source, ADD ACCOUNT
// starts its login or pairing. Without a service the list says so.
Item {
    id: selector

    property var providers: null
    readonly property var model: providers && providers.model !== undefined ? providers.model : null
    readonly property string activeName: providers && providers.activeProviderName !== undefined ? providers.activeProviderName : ""

    signal chosen(string name)

    Identifiers { id: ids }

    objectName: "streamingUtilitySelector"

    Text {
        objectName: "streamingSelectorEmpty"
        anchors { left: parent.left; right: parent.right; top: parent.top }
        visible: list.count === 0
        wrapMode: Text.WordWrap
        color: ids.dimText
        font.pixelSize: 22
        text: qsTr("No streaming service is available on this player")
    }
    ListView {
        id: list
        anchors.fill: parent
        clip: true
        spacing: 8
        model: selector.model
        delegate: Rectangle {
            readonly property string name: model.name !== undefined ? model.name : (model.display !== undefined ? model.display : "")
            objectName: "streamingService" + index
            width: ListView.view.width
            height: 72
            radius: 6
            color: name === selector.activeName ? ids.button : ids.panel
            Text {
                anchors { left: parent.left; right: add.left; leftMargin: 20; rightMargin: 12; verticalCenter: parent.verticalCenter }
                elide: Text.ElideRight
                color: ids.text
                font.pixelSize: 24
                text: parent.name
            }
            MouseArea {
                anchors.fill: parent
                onClicked: {
                    if (typeof selector.providers.setActiveProvider === "function")
                        selector.providers.setActiveProvider(parent.name)
                    selector.chosen(parent.name)
                }
            }
            Items.Button {
                id: add
                objectName: "streamingAddAccount" + index
                anchors { right: parent.right; rightMargin: 8; verticalCenter: parent.verticalCenter }
                width: 220
                height: 56
                text: qsTr("ADD ACCOUNT")
                onClicked: {
                    // The login or pairing dialog takes the list's place.
                    selector.chosen(parent.name)
                    if (typeof selector.providers.showAddAccountDialog === "function")
                        selector.providers.showAddAccountDialog(parent.name)
                }
            }
        }
    }
}
