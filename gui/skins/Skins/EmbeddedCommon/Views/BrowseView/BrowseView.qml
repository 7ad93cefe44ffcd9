import QtQuick 2.12
import "../.."
import "../../Items" as Items
import "../../../Common/StateNodes" as State
import "../Common/Sidebar"
import "../../Items/MessageBoxes" as MessageBoxes
import "Components"
import "Components/SortMenu"

// The track browser: the tracks of the current source's library, searched and sorted, with
// the buttons that load the chosen track to a deck; or the file browser, which brings music
// into the library.
Rectangle {
    id: browseView

    property int decks: 2
    readonly property var librarian: Tessel.librarianController
    // The list the sidebar chose (the library or the hot list); the library's otherwise.
    readonly property var current: librarian ? librarian.currentCollectionController : null
    readonly property var collection: current && current.collectionModel !== undefined ? current
                                      : (librarian ? librarian.collectionController : null)
    readonly property var rows: collection ? collection.collectionModel : null
    readonly property var devices: librarian ? librarian.devicesController : null
    property bool showFiles: false
    // The sorting of the rows shown, as the list's model reports it: a re-sort still filling
    // keeps the old rows, and so the old arrow, until it is complete.
    property string sortRole: ""
    property bool sortDescending: false
    property bool sortMenuOpen: false
    property bool searchMenuOpen: false
    // The lists controller a new list is named for.
    property var namingFor: null
    property bool naming: false
    readonly property bool showsCrates: collectionName === "Crates" || collectionName === ""
    readonly property bool showsPlaylists: collectionName === "Playlists"

    signal closeRequested()
    // The drives' eject view.
    signal ejectRequested()

    Identifiers { id: ids }
    // The collection the browser shows: the library ("Crates") or the file browser ("Files").
    State.QmlStateNode { id: collections; path: "/Client/Librarian/Collections" }

    objectName: "browseView"
    color: ids.background

    function openCollection(name) {
        if (collections.available)
            collections.translator.string = name
    }
    // Every track of the current source; of every drive while no source is chosen yet.
    function showLibrary() {
        if (!librarian)
            return
        if (collections.available && collections.text !== "Crates") {
            // Back from the files the library's tracks show (the collection's change shows
            // them); the sidebar's other lists keep their choice.
            if (collections.text === "Files" || collections.text === "")
                openCollection("Crates")
            return
        }
        var root = devices ? devices.selectedDeviceCratesRootModelIndex : null
        if (root && root.valid)
            devices.select(255, root)
        else if (librarian.cratesController)
            librarian.cratesController.selectRoot()
    }
    function readSorting() {
        if (rows && rows.updateColumnSortings)
            rows.updateColumnSortings()
    }
    function askListName(controller, title) {
        search.closeKeyboard()
        namingFor = controller
        nameDialog.title = title
        naming = true
        nameDialog.open("")
    }
    function showFileBrowser() {
        openCollection("Files")
        showFiles = true
    }

    // The sidebar's folder: its files, from the top of that folder.
    function showFolder(path, name) {
        showFileBrowser()
        fileBrowser.openTop(path, name)
    }
    // The browser follows the sidebar's collection.
    readonly property string collectionName: collections.text
    onCollectionNameChanged: {
        if (collectionName === "Files") {
            showFiles = true
            return
        }
        if (collectionName.length === 0)
            return
        showFiles = false
        if (collectionName === "Playlists" && librarian && librarian.playlistsController)
            librarian.playlistsController.selectRoot()
        else if (collectionName === "Crates" && visible)
            showLibrary()
    }

    onRowsChanged: readSorting()
    Component.onCompleted: readSorting()
    onVisibleChanged: {
        if (!visible) {
            search.closeKeyboard()
            sortMenuOpen = false
            searchMenuOpen = false
            naming = false
        }
        // The load requests take the selection of the list the browser shows.
        if (visible && librarian) {
            librarian.updateCurrentCollectionController()
            if (!showFiles)
                showLibrary()
        }
    }
    onShowFilesChanged: {
        // LIBRARY in the file browser: the collection's change shows the tracks.
        if (!showFiles && visible && (collections.text === "Files" || !collections.available))
            showLibrary()
    }
    Connections {
        target: browseView.devices
        ignoreUnknownSignals: true
        function onSelectedDeviceCratesRootModelIndexChanged() {
            if (browseView.visible && !browseView.showFiles)
                browseView.showLibrary()
        }
    }
    Connections {
        target: browseView.collection
        ignoreUnknownSignals: true
        // A list of another query shows its own rows while it fills.
        function onTrackCollectionChanged() {
            browseView.readSorting()
        }
    }
    Connections {
        target: browseView.rows
        ignoreUnknownSignals: true
        function onResetColumnSorting() {
            browseView.sortRole = ""
            browseView.sortDescending = false
        }
        // The arrow marks the column the rows are ordered by first.
        function onColumnSortingChangedFor(role, order, sortIndex) {
            if (sortIndex > 0)
                return
            browseView.sortRole = role
            browseView.sortDescending = order === Qt.DescendingOrder
        }
    }

    Sidebar {
        id: sidebar
        anchors { left: parent.left; top: parent.top; bottom: parent.bottom }
        width: 200
        shownFolder: browseView.showFiles ? fileBrowser.folder : ""
        onFolderChosen: browseView.showFolder(path, name)
    }

    Item {
        id: library
        anchors { left: sidebar.right; right: parent.right; top: parent.top; bottom: parent.bottom }
        visible: !browseView.showFiles

        Search {
            id: search
            anchors { left: parent.left; right: sortButton.left; top: parent.top; margins: 12 }
            onMenuRequested: {
                closeKeyboard()
                browseView.searchMenuOpen = true
            }
        }
        SortMenu {
            id: sortButton
            anchors { right: ejectButton.left; top: parent.top; margins: 12 }
            sortRole: browseView.sortRole
            descending: browseView.sortDescending
            onOpened: {
                search.closeKeyboard()
                browseView.sortMenuOpen = true
            }
        }
        Items.Button {
            id: ejectButton
            objectName: "ejectButton"
            anchors { right: filesButton.left; top: parent.top; margins: 12 }
            width: 120
            height: 56
            fontSize: 20
            text: qsTr("EJECT")
            onClicked: browseView.ejectRequested()
        }
        Items.Button {
            id: filesButton
            objectName: "filesButton"
            anchors { right: parent.right; top: parent.top; margins: 12 }
            width: 180
            height: 56
            text: qsTr("FILES")
            onClicked: browseView.showFileBrowser()
        }

        Filters {
            id: filterBoxes
            z: 1
            anchors { left: parent.left; right: parent.right; top: search.bottom; margins: 12; topMargin: 8 }
            controller: browseView.librarian ? browseView.librarian.filterBoxController : null
        }

        // The drive's crates, or its playlists and history lists, beside the tracks.
        Item {
            id: lists
            anchors { left: parent.left; leftMargin: 12; top: filterBoxes.bottom; topMargin: 8; bottom: buttons.top; bottomMargin: 8 }
            width: browseView.showsCrates || browseView.showsPlaylists ? 240 : 0
            visible: width > 0

            Crates {
                id: crates
                anchors.fill: parent
                visible: browseView.showsCrates
                onAllRequested: browseView.showLibrary()
                onCreateRequested: browseView.askListName(controller, qsTr("Name the new crate"))
            }
            Playlist {
                id: playlists
                anchors { left: parent.left; right: parent.right; top: parent.top; bottom: history.top; bottomMargin: 8 }
                visible: browseView.showsPlaylists
                onCreateRequested: browseView.askListName(controller, qsTr("Name the new playlist"))
            }
            Historylist {
                id: history
                anchors { left: parent.left; right: parent.right; bottom: parent.bottom }
                height: parent.height * 0.4
                visible: browseView.showsPlaylists
            }
        }

        Item {
            id: headers
            anchors { left: lists.right; right: parent.right; top: filterBoxes.bottom; topMargin: 8 }
            height: 40

            SortIndicator {
                objectName: "sortTitle"
                x: trackList.titleX
                anchors.verticalCenter: parent.verticalCenter
                role: "song"
                text: qsTr("TITLE")
                controller: browseView.collection
                sortRole: browseView.sortRole
                descending: browseView.sortDescending
            }
            SortIndicator {
                objectName: "sortArtist"
                x: trackList.artistX
                visible: trackList.showsArtistColumn
                anchors.verticalCenter: parent.verticalCenter
                role: "artist"
                text: qsTr("ARTIST")
                controller: browseView.collection
                sortRole: browseView.sortRole
                descending: browseView.sortDescending
            }
            // The key's and the length's columns, where the list's layout shows them.
            SortIndicator {
                objectName: "sortKey"
                x: trackList.keyX
                anchors.verticalCenter: parent.verticalCenter
                visible: trackList.showsKey
                role: "key"
                text: qsTr("KEY")
                controller: browseView.collection
                sortRole: browseView.sortRole
                descending: browseView.sortDescending
            }
            SortIndicator {
                objectName: "sortLength"
                x: trackList.lengthX
                anchors.verticalCenter: parent.verticalCenter
                visible: trackList.showsLength
                role: "length"
                text: qsTr("TIME")
                controller: browseView.collection
                sortRole: browseView.sortRole
                descending: browseView.sortDescending
            }
            SortIndicator {
                objectName: "sortBpm"
                x: trackList.bpmX
                anchors.verticalCenter: parent.verticalCenter
                role: "bpm"
                text: qsTr("BPM")
                controller: browseView.collection
                sortRole: browseView.sortRole
                descending: browseView.sortDescending
            }
        }

        TrackList {
            id: trackList
            controller: browseView.collection
            decks: browseView.decks
            sortRole: browseView.sortRole
            // A track picked ends the typing: the load buttons are under the keyboard.
            onRowTapped: search.closeKeyboard()
            anchors { left: lists.right; right: parent.right; top: headers.bottom; bottom: buttons.top; bottomMargin: 8 }
        }

        Row {
            id: buttons
            anchors { horizontalCenter: parent.horizontalCenter; bottom: parent.bottom; bottomMargin: 12 }
            spacing: 16

            Repeater {
                model: browseView.decks
                delegate: Items.Button {
                    objectName: "loadToDeck" + (index + 1)
                    width: 240
                    text: qsTr("LOAD TO DECK %1").arg(index + 1)
                    onClicked: {
                        var load = Tessel.getProperty("/Client/Librarian/LoadToDeck" + (index + 1))
                        // The library controller loads the current row and switches the request off.
                        if (load && load.translator)
                            load.translator.state = true
                    }
                }
            }
            Items.Button {
                objectName: "closeBrowseView"
                text: qsTr("CLOSE")
                onClicked: browseView.closeRequested()
            }
        }
    }

    Files {
        id: fileBrowser
        anchors { left: sidebar.right; right: parent.right; top: parent.top; bottom: parent.bottom }
        visible: browseView.showFiles
        decks: browseView.decks
        onLibraryRequested: browseView.showFiles = false
        onCloseRequested: browseView.closeRequested()
    }

    Rectangle {
        anchors.fill: parent
        visible: browseView.sortMenuOpen
        color: "#99000000"
        MouseArea {
            anchors.fill: parent
            onClicked: browseView.sortMenuOpen = false
        }
        SortMenuDialog {
            anchors.centerIn: parent
            controller: browseView.collection
            sortRole: browseView.sortRole
            descending: browseView.sortDescending
            withPlayOrder: browseView.sortMenuOpen && browseView.collection !== null
                           && browseView.collection.isCurrentCollectionPlaylist !== undefined
                           && browseView.collection.isCurrentCollectionPlaylist()
            onCloseRequested: browseView.sortMenuOpen = false
        }
    }

    Rectangle {
        anchors.fill: parent
        visible: browseView.searchMenuOpen
        color: "#99000000"
        MouseArea {
            anchors.fill: parent
            onClicked: browseView.searchMenuOpen = false
        }
        SearchMenuDialog {
            anchors.centerIn: parent
            onCloseRequested: browseView.searchMenuOpen = false
        }
    }

    // A new list's name, asked above the keyboard.
    Rectangle {
        anchors.fill: parent
        visible: browseView.naming
        color: "#99000000"
        MouseArea { anchors.fill: parent }
        MessageBoxes.TextInputDialog {
            id: nameDialog
            anchors { horizontalCenter: parent.horizontalCenter; top: parent.top; topMargin: 40 }
            placeholder: browseView.namingFor ? browseView.namingFor.defaultListName(false) : ""
            onAccepted: {
                browseView.naming = false
                var lists = browseView.namingFor
                if (lists)
                    lists.createListWithName(lists.rootModelIndex, false, false, text)
            }
            onRejected: browseView.naming = false
        }
    }
}
