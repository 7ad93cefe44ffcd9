import QtQuick 2.12
import "../.."
import "../../Items" as Items
import "../../../Common/StateNodes" as State

// What can be done with the account of a service: log out of it, or clear the tracks the
// player keeps from it. The controller asks for a confirmation and shows its spinner meanwhile.
Column {
    id: utility

    property var providers: null
    property string providerName
    readonly property bool hasProvider: providers !== null && providers !== undefined && providerName.length > 0
    // A deck playing a track of the service would lose it: the controller words its question so.
    readonly property bool trackLoaded: deck1Uri.text.indexOf("streaming://") === 0 || deck2Uri.text.indexOf("streaming://") === 0

    Identifiers { id: ids }
    State.QmlStateNode { id: deck1Uri; path: "/Engine/Deck1/Track/TrackUri" }
    State.QmlStateNode { id: deck2Uri; path: "/Engine/Deck2/Track/TrackUri" }
    State.QmlStateNode { id: logoutSpinner; path: "/Client/Librarian/StreamingProviders/LogoutSpinner" }
    State.QmlStateNode { id: clearSpinner; path: "/Client/Librarian/StreamingProviders/ClearSpinner" }

    objectName: "streamingUtility"
    spacing: 16

    Text {
        objectName: "streamingUtilityEmpty"
        width: utility.width
        visible: !utility.hasProvider
        wrapMode: Text.WordWrap
        color: ids.dimText
        font.pixelSize: 22
        text: qsTr("No streaming service is active")
    }
    Row {
        visible: utility.hasProvider
        spacing: 16
        Items.Button {
            objectName: "streamingLogout"
            width: 220
            height: 60
            text: logoutSpinner.on ? qsTr("LOGGING OUT") : qsTr("LOG OUT")
            enabled: utility.hasProvider && !logoutSpinner.on && typeof utility.providers.displayLogout === "function"
            onClicked: utility.providers.displayLogout(utility.trackLoaded)
        }
        Items.Button {
            objectName: "streamingClearDatabase"
            width: 260
            height: 60
            text: clearSpinner.on ? qsTr("CLEARING") : qsTr("CLEAR TRACKS")
            enabled: utility.hasProvider && !clearSpinner.on && typeof utility.providers.displayClearDatabase === "function"
            onClicked: utility.providers.displayClearDatabase()
        }
    }
}
