import QtQuick 2.12
import "../.."
import "../../Items" as Items
import "States"

// The streaming services the browser can show: the active service's playlists, filters and
// search beside the accounts the player keeps, and the dialogs of its logins and account.
// Without a service the view says so, over the accounts it has kept from earlier logins.
Rectangle {
    id: view

    // The streaming providers' controller; null while the player has no service.
    property var providers: null
    readonly property bool hasService: providers !== null && providers !== undefined
    // The list on show: 0 playlists, 1 filters, 2 search.
    property int page: 0

    signal closeRequested()

    Identifiers { id: ids }
    StreamingPlaylistsState { id: playlistsState; providers: view.providers }
    // The track list takes a service's search results while its search or their tree is shown.
    onPageChanged: {
        if (!hasService)
            return
        if (providers.playlistsController)
            providers.playlistsController.setActive(page === 0)
        if (providers.filterController)
            providers.filterController.setActive(page !== 0)
    }
    StreamingSearchState { id: searchState; providers: view.providers }

    objectName: "streamingView"
    color: ids.background

    MouseArea { anchors.fill: parent }

    Text {
        id: title
        anchors { left: parent.left; top: parent.top; margins: 24 }
        color: ids.text
        font.pixelSize: 30
        font.bold: true
        text: view.hasService && view.providers.activeProviderName
              ? qsTr("Streaming: %1").arg(view.providers.activeProviderName) : qsTr("Streaming")
    }
    Row {
        anchors { right: parent.right; top: parent.top; margins: 16 }
        spacing: 12
        Items.Button {
            objectName: "streamingServicesButton"
            width: 180
            height: 60
            text: qsTr("SERVICES")
            onClicked: selectorDialog.visible = true
        }
        Items.Button {
            objectName: "streamingAccountButton"
            width: 180
            height: 60
            text: qsTr("ACCOUNT")
            enabled: view.hasService && typeof view.providers.showUtilityDialog === "function"
            onClicked: view.providers.showUtilityDialog()
        }
        Items.Button {
            objectName: "closeStreaming"
            width: 140
            height: 60
            text: qsTr("CLOSE")
            onClicked: view.closeRequested()
        }
    }
    StreamingNoSourceAvailableDialog {
        id: empty
        anchors { left: parent.left; right: parent.right; top: title.bottom; margins: 24; topMargin: 32 }
        visible: !view.hasService
    }

    // The lists, left; the accounts, right.
    Item {
        id: lists
        anchors { left: parent.left; top: empty.visible ? empty.bottom : title.bottom; bottom: parent.bottom; margins: 24 }
        width: parent.width * 0.62
        Row {
            id: tabs
            spacing: 8
            Repeater {
                model: [qsTr("PLAYLISTS"), qsTr("FILTERS"), qsTr("SEARCH")]
                delegate: Items.Button {
                    objectName: ["streamingTabPlaylists", "streamingTabFilters", "streamingTabSearch"][index]
                    width: 200
                    height: 60
                    text: modelData
                    lit: view.page === index
                    litColor: ids.selection
                    onClicked: view.page = index
                }
            }
        }
        StreamingInputField {
            id: searchField
            anchors { left: parent.left; right: parent.right; top: tabs.bottom; topMargin: 16 }
            visible: view.page === 2
            label: searchState.statusText.length > 0 ? searchState.statusText
                                                     : qsTr("Search %1").arg(searchState.activeProvider)
            inputName: "streamingSearchField"
            placeholder: qsTr("Artist, title, album")
            onAccepted: {
                closeKeyboard()
                searchState.find(text)
            }
        }
        // The tree on show at the left, the tracks of what was opened or found beside it.
        Item {
            id: trees
            anchors { left: parent.left; top: searchField.visible ? searchField.bottom : tabs.bottom; bottom: parent.bottom; topMargin: 16 }
            width: view.page === 2 ? 0 : parent.width * 0.44
            visible: width > 0
            StreamingPlaylists {
                anchors.fill: parent
                visible: view.page === 0
                lists: playlistsState
            }
            StreamingFilter {
                anchors.fill: parent
                visible: view.page === 1
                providers: view.providers
            }
        }
        StreamingTracks {
            anchors { left: trees.visible ? trees.right : parent.left; right: parent.right; top: trees.top; bottom: parent.bottom; leftMargin: trees.visible ? 12 : 0 }
            providers: view.providers
        }
    }
    StreamingAccountsPanel {
        anchors { left: lists.right; right: parent.right; top: lists.top; margins: 24; topMargin: 0 }
        accounts: Tessel.librarianController ? Tessel.librarianController.streamingAccountsController : null
    }

    // The controller's dialogs, over the view.
    StreamingUtilitySelectorDialog {
        id: selectorDialog
        anchors.fill: parent
        providers: view.providers
    }
    StreamingUtilityDialog {
        anchors.fill: parent
        providers: view.providers
    }
    StreamingLoginDialog {
        id: loginDialog
        anchors.fill: parent
        providers: view.providers
    }
    StreamingPairingDialog {
        id: pairingDialog
        anchors.fill: parent
        providers: view.providers
    }
    StreamingModal {
        id: streamingModal
        anchors.fill: parent
        providers: view.providers
    }
    Connections {
        target: view.providers ? view.providers : null
        ignoreUnknownSignals: true
        function onShowLoginDialog(providerName) { loginDialog.open(providerName) }
        function onHideLoginDialog() { loginDialog.closeRequested() }
        function onShowPairingDialog(providerName, activationLink) { pairingDialog.open(providerName, activationLink) }
        function onShowNoNetwork() {
            streamingModal.show("nonetwork", qsTr("No network connection"),
                                qsTr("Please check the network connection and try again"))
        }
    }
    // A view put away takes its dialogs and the keyboard with it.
    onVisibleChanged: {
        if (!visible) {
            loginDialog.forget()
            loginDialog.visible = false
            searchField.closeKeyboard()
            selectorDialog.visible = false
        }
    }
}
