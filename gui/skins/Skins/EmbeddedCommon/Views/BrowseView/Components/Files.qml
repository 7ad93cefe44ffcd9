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
    // A load to that deck is asked for (the browser tells when the deck refuses it).
    signal loadRequested(int deck)
    signal closeRequested()

    Identifiers { id: ids }

    objectName: "fileBrowser"
    color: ids.background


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
    function showTop() {
        folder = ""
        topFolder = ""
        topName = ""
        clearSelection()
        if (browser)
            browser.selectedFolder = ""
    }
    function up() {
        folderUp.up()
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
    // The control focus (the browse encoder, the arrow keys): a step is the next entry, as a
    // tap on it; Return opens the folder chosen, as a second tap does; Back goes up.
    property var controlFocus: null
    function entryAt(i) {
        for (var k = 0; k < rows.children.length; ++k) {
            var child = rows.children[k]
            if (child.objectName === "fileEntry" + i && child.visible)
                return child
        }
        return null
    }
    function step(steps) {
        var last = favoriteRows.count + driveRows.count + folderRows.count + fileRows.count - 1
        var i = Math.max(0, Math.min(last, selectedIndex < 0 ? steps - 1 : selectedIndex + steps))
        var entry = entryAt(i)
        if (!entry || i === selectedIndex)
            return
        tapped(i, entry.path, entry.fileName, entry.isFolder, entry.isFolder ? -1 : i - folderRows.count)
        if (entry.y < entries.contentY)
            entries.contentY = entry.y
        else if (entry.y + entry.height > entries.contentY + entries.height)
            entries.contentY = entry.y + entry.height - entries.height
    }
    function openChosen() {
        var entry = selectedIndex >= 0 ? entryAt(selectedIndex) : null
        if (entry && entry.isFolder)
            tapped(selectedIndex, entry.path, entry.fileName, true, -1)
    }
    Connections {
        target: files.visible ? files.controlFocus : null
        ignoreUnknownSignals: true
        function onIndexMoved(steps, shift) {
            files.step(steps)
        }
        function onActionTriggered(shift) {
            files.openChosen()
        }
        function onFolderUpRequested() {
            files.up()
        }
    }

    function loadToDeck(deck) {
        if (selectedIndex < 0 || selectedIsFolder || !collection) {
            hint = qsTr("Select an audio file to load it to a deck.")
            return
        }
        collection.setCurrentIndex(selectedFileRow)
        loadRequested(deck)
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
        if (visible)
            breadcrumbs.takeFocus()
    }
    Connections {
        target: files.browser
        ignoreUnknownSignals: true
        function onMessageChanged() {
            files.hint = files.browser.message
        }
        function onFavoritesChanged() {
            breadcrumbs.refreshFavorites()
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
    BreadcrumbView {
        id: breadcrumbs
        anchors { left: parent.left; right: parent.right; top: parent.top; bottom: message.top; margins: 8 }
        // The favourite button sits beside the crumbs.
        headerRightMargin: favoriteButton.width + 8
        browser: files.browser
        devices: files.devices
        fileModel: files.showsFiles && files.collection ? files.collection.collectionModel : null
        folder: files.folder
        topFolder: files.topFolder
        topName: files.topName
        selectedIndex: files.selectedIndex
        onEntryTapped: files.tapped(index, path, name, isFolder, fileRow)
        onUpRequested: files.up()
        onTopRequested: files.showTop()
        onCrumbRequested: folderUp.goTo(path)
    }
    CollectionFolderUpHandler {
        id: folderUp
        folder: files.folder
        topFolder: files.topFolder
        onTopRequested: files.showTop()
        onFolderRequested: files.open(path, "")
    }

    AddedHint {
        id: message
        objectName: "fileBrowserMessage"
        anchors { left: parent.left; right: parent.right; bottom: buttons.top; margins: 12 }
        text: files.hint
        adding: files.browser !== null && files.browser.isAdding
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
