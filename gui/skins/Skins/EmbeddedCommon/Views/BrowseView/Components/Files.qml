import QtQuick 2.12
import Tessel 1.0
import "../../.."
import "../../../Items" as Items
import "BreadcrumbView"

// The file browser. At the top: the favourites (the user's music folder), the drives and other
// players' drives; in a folder: its sub-folders and its audio files. A tap selects an entry, a
// tap on a selected folder opens it. The selected file goes to a deck, the selected file or
// folder (with its sub-folders) into the library of its drive; files dropped here are added.
Rectangle {
    id: files

    property int decks: 2
    readonly property var librarian: Tessel.librarianController
    readonly property var browser: librarian ? librarian.fileBrowserController : null
    readonly property var collection: librarian ? librarian.collectionController : null
    readonly property var devices: librarian ? librarian.devicesController : null
    // The folder shown ("" at the top) and the top entry it was reached from.
    property string folder: ""
    property string topFolder: ""
    property string topName: ""
    property int selectedIndex: -1
    property string selectedPath: ""
    property bool selectedIsFolder: false
    property int selectedFileRow: -1
    property string hint: ""
    // The audio files are those of the collection the browser filled for the folder.
    readonly property bool showsFiles: folder.length > 0 && browser !== null && browser.selectedFolder === folder

    signal libraryRequested()
    signal closeRequested()

    Identifiers { id: ids }

    objectName: "fileBrowser"
    color: ids.background

    FolderModel { id: favorites; rootPath: files.browser && files.folder.length === 0 ? files.browser.favoritesFolder : "" }
    FolderModel { id: subFolders; rootPath: files.folder }

    function clearSelection() {
        selectedIndex = -1
        selectedPath = ""
        selectedIsFolder = false
        selectedFileRow = -1
    }
    function open(path, name) {
        // Other players' drives are read through the file layer's "/net:/" form.
        if (path.indexOf("net://") === 0)
            path = "/net:/" + path.substring(6)
        if (folder.length === 0) {
            topFolder = path
            topName = name
        }
        folder = path
        clearSelection()
        hint = ""
        if (browser)
            browser.selectedFolder = path
    }
    // A folder chosen elsewhere (the sidebar) is the top the path starts from.
    function openTop(path, name) {
        folder = ""
        topFolder = ""
        topName = ""
        open(path, name)
    }
    // The folder a favourite is made of or is: the selected one, else the one shown. Other
    // players' folders cannot be favourites.
    readonly property string favoriteCandidate: {
        var path = selectedIndex >= 0 && selectedIsFolder ? selectedPath : folder
        return path.indexOf("/net:/") === 0 || path.indexOf("net://") === 0 ? "" : path
    }
    readonly property bool candidateIsFavorite: browser !== null && favoriteCandidate.length > 0 &&
                                                browser.favoritesRevision >= 0 && browser.isFavorite(favoriteCandidate)
    function toggleFavorite() {
        if (!browser || favoriteCandidate.length === 0) {
            hint = qsTr("Select or open a folder to make it a favorite.")
            return
        }
        if (candidateIsFavorite)
            browser.removeFavorite(favoriteCandidate)
        else
            browser.addFavorite(favoriteCandidate)
    }
    function up() {
        if (folder.length === 0)
            return
        if (folder === topFolder) {
            folder = ""
            topFolder = ""
            topName = ""
            clearSelection()
            if (browser)
                browser.selectedFolder = ""
            return
        }
        open(folder.substring(0, folder.lastIndexOf("/")), "")
    }
    function tapped(index, path, name, isFolder, fileRow) {
        if (isFolder && selectedIndex === index) {
            open(path, name)
            return
        }
        selectedIndex = index
        selectedPath = path
        selectedIsFolder = isFolder
        selectedFileRow = fileRow
        hint = ""
        if (!isFolder && collection)
            collection.setCurrentIndex(fileRow)
    }
    function loadToDeck(deck) {
        if (selectedIndex < 0 || selectedIsFolder || !collection) {
            hint = qsTr("Select an audio file to load it to a deck.")
            return
        }
        collection.setCurrentIndex(selectedFileRow)
        var load = Tessel.getProperty("/Client/Librarian/LoadToDeck" + deck)
        // The library controller loads the current row and switches the request off.
        if (load && load.translator)
            load.translator.state = true
    }
    function addToLibrary() {
        var path = selectedIndex >= 0 ? selectedPath : folder
        if (path.length === 0) {
            hint = qsTr("Select a folder or an audio file to add it to the library.")
            return
        }
        if (browser)
            browser.addToLibrary(path)
    }

    onVisibleChanged: {
        // Files seen here first are read again for their tags when they go into the library.
        if (visible && librarian)
            librarian.reimportMetaDataOnTrackMoved = true
    }
    Connections {
        target: files.browser
        ignoreUnknownSignals: true
        function onMessageChanged() {
            files.hint = files.browser.message
        }
        function onFavoritesChanged() {
            favorites.refresh()
        }
    }

    Items.Button {
        id: favoriteButton
        objectName: "favoriteButton"
        anchors { right: parent.right; top: parent.top; margins: 8 }
        width: 200
        enabled: files.favoriteCandidate.length > 0
        lit: files.candidateIsFavorite
        text: files.candidateIsFavorite ? qsTr("\u2605 FAVORITE") : qsTr("\u2606 FAVORITE")
        fontSize: 20
        onClicked: files.toggleFavorite()
    }
    BreadcrumbViewHeader {
        id: header
        anchors { left: parent.left; right: favoriteButton.left; top: parent.top; margins: 8 }
        folder: files.folder
        topFolder: files.topFolder
        topName: files.topName
        onUpRequested: files.up()
    }

    Flickable {
        id: entries
        anchors { left: parent.left; right: parent.right; top: header.bottom; bottom: message.top; margins: 8 }
        clip: true
        contentHeight: rows.height
        boundsBehavior: Flickable.StopAtBounds

        Column {
            id: rows
            width: entries.width
            spacing: 2

            Repeater {
                id: favoriteRows
                model: files.folder.length === 0 ? favorites : null
                delegate: BreadcrumbViewListEntryDelegate {
                    objectName: "fileEntry" + index
                    width: rows.width
                    fileName: model.display
                    path: model.fullPath
                    isFolder: true
                    selected: files.selectedIndex === index
                    onTapped: files.tapped(index, path, fileName, true, -1)
                }
            }
            Repeater {
                id: driveRows
                model: files.folder.length === 0 && files.devices ? files.devices.deviceModel : null
                delegate: BreadcrumbViewListEntryDelegate {
                    readonly property int entryIndex: favoriteRows.count + index
                    objectName: "fileEntry" + entryIndex
                    width: rows.width
                    fileName: model.shortName
                    path: model.path
                    isFolder: true
                    selected: files.selectedIndex === entryIndex
                    onTapped: files.tapped(entryIndex, path, fileName, true, -1)
                }
            }
            Repeater {
                id: folderRows
                model: files.folder.length > 0 ? subFolders : null
                delegate: BreadcrumbViewListEntryDelegate {
                    objectName: "fileEntry" + index
                    width: rows.width
                    fileName: model.display
                    path: model.fullPath
                    isFolder: true
                    selected: files.selectedIndex === index
                    onTapped: files.tapped(index, path, fileName, true, -1)
                }
            }
            Repeater {
                id: fileRows
                model: files.showsFiles && files.collection ? files.collection.collectionModel : null
                delegate: BreadcrumbViewListEntryDelegate {
                    readonly property int entryIndex: folderRows.count + index
                    objectName: "fileEntry" + entryIndex
                    width: rows.width
                    fileName: model.filename !== undefined ? model.filename : ""
                    path: model.absolutePath !== undefined ? model.absolutePath : ""
                    length: model.length
                    bpm: model.bpm
                    isFolder: false
                    selected: files.selectedIndex === entryIndex
                    onTapped: files.tapped(entryIndex, path, fileName, false, index)
                }
            }
        }
    }
    Text {
        objectName: "emptyFolder"
        anchors.centerIn: entries
        visible: rows.height < 1 && !subFolders.isFetching
        color: ids.dimText
        font.pixelSize: 24
        text: files.folder.length === 0 ? qsTr("No drives or favourites") : qsTr("No folders or audio files here")
    }

    Text {
        id: message
        objectName: "fileBrowserMessage"
        anchors { left: parent.left; right: parent.right; bottom: buttons.top; margins: 12 }
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.WordWrap
        color: ids.dimText
        font.pixelSize: 20
        text: files.hint
    }

    Row {
        id: buttons
        anchors { horizontalCenter: parent.horizontalCenter; bottom: parent.bottom; bottomMargin: 12 }
        spacing: 16

        Items.Button {
            objectName: "addToLibraryButton"
            width: 200
            fontSize: 18
            enabled: files.browser !== null && !files.browser.isAdding
            text: qsTr("ADD TO LIBRARY")
            onClicked: files.addToLibrary()
        }
        Repeater {
            model: files.decks
            delegate: Items.Button {
                objectName: "fileLoadToDeck" + (index + 1)
                width: 200
                fontSize: 18
                text: qsTr("LOAD TO DECK %1").arg(index + 1)
                onClicked: files.loadToDeck(index + 1)
            }
        }
        Items.Button {
            objectName: "libraryButton"
            text: qsTr("LIBRARY")
            onClicked: files.libraryRequested()
        }
        Items.Button {
            objectName: "closeFileBrowser"
            text: qsTr("CLOSE")
            onClicked: files.closeRequested()
        }
    }

    DropArea {
        anchors.fill: parent
        onDropped: {
            if (!drop.hasUrls || !files.browser)
                return
            files.browser.addToLibrary(drop.urls)
            drop.acceptProposedAction()
        }
    }
}
