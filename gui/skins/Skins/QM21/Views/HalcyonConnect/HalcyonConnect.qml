import QtQuick 2.12
import "../../../EmbeddedCommon"
import "../../../Common/StateNodes" as State

// What this player reaches on the network: the network mixer it pairs with (found by its model
// name among the players on the network) and the other players it can take tracks, tempo and
// keys from. Without a network, or alone on it, the view says so.
Layer {
    id: view

    readonly property var hosts: typeof TesselGUI !== "undefined" && TesselGUI && typeof TesselGUI.getHostModel === "function"
                                 ? TesselGUI.getHostModel() : null
    readonly property bool mixerFound: mixerUuid.text.length > 0

    Identifiers { id: ids }
    State.QmlStateNode { id: mixerUuid; path: "/Client/HalcyonConnect/MixerUuid" }

    objectName: "halcyonConnect"
    title: qsTr("Network")
    closeName: "closeHalcyonConnect"

    Column {
        anchors.fill: parent
        spacing: 12

        Text {
            color: ids.dimText
            font.pixelSize: 22
            text: qsTr("Mixer")
        }
        Rectangle {
            width: parent.width
            height: 72
            radius: 6
            color: view.mixerFound ? ids.button : ids.background
            Text {
                objectName: "halcyonConnectMixer"
                anchors { left: parent.left; right: parent.right; leftMargin: 20; rightMargin: 20; verticalCenter: parent.verticalCenter }
                elide: Text.ElideRight
                color: view.mixerFound ? ids.selection : ids.dimText
                font.pixelSize: 24
                font.bold: view.mixerFound
                text: view.mixerFound ? qsTr("Network mixer connected (%1)").arg(mixerUuid.text)
                                      : qsTr("No network mixer found")
            }
        }
        Text {
            color: ids.dimText
            font.pixelSize: 22
            text: qsTr("Players")
        }
        Text {
            objectName: "halcyonConnectEmpty"
            width: parent.width
            visible: players.count === 0
            wrapMode: Text.WordWrap
            color: ids.dimText
            font.pixelSize: 24
            text: !view.hosts ? qsTr("This player is not on a network")
                              : qsTr("No other player on the network")
        }
        ListView {
            id: players
            width: parent.width
            height: parent.height - y
            clip: true
            spacing: 8
            model: view.hosts
            delegate: Rectangle {
                objectName: "halcyonConnectPlayer" + index
                width: ListView.view.width
                height: 72
                radius: 6
                color: ids.background
                Text {
                    anchors { left: parent.left; right: state.left; leftMargin: 20; rightMargin: 12; verticalCenter: parent.verticalCenter }
                    elide: Text.ElideRight
                    color: ids.text
                    font.pixelSize: 24
                    text: (model.name !== undefined ? String(model.name) : "")
                          + (model.appVersion !== undefined && String(model.appVersion).length > 0 ? "  " + model.appVersion : "")
                }
                Text {
                    id: state
                    anchors { right: parent.right; rightMargin: 20; verticalCenter: parent.verticalCenter }
                    color: model.connected ? ids.selection : ids.dimText
                    font.pixelSize: 20
                    font.bold: true
                    text: model.connected ? (model.ping !== undefined && model.ping >= 0 ? qsTr("CONNECTED %1 ms").arg(model.ping) : qsTr("CONNECTED"))
                                          : qsTr("FOUND")
                }
            }
        }
    }
}
