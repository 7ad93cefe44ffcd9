import QtQuick 2.12
import Tessel 1.0
import "../../../.."
import "../../../../../Common/Items" as Common

// The file browser's folder view: the crumbs of the way it came, and the entries of the folder
// shown. At the top the favourites and the drives (other players' drives among them); in a
// folder its sub-folders, then the audio files the library read for it. The owner keeps the
// selection and decides what a tap does; this view reads the folders and shows them.
Item {
    id: view

    // The file browser controller (favourites), the device list, and the rows of the folder's
    // audio files (null while they are not the folder's).
    property var browser: null
    property var devices: null
    property var fileModel: null
    // The folder shown ("" at the top), the entry it was reached from, and the selected entry.
    property string folder
    property string topFolder
    property string topName
    property int selectedIndex: -1
    // Room the owner keeps beside the crumbs for buttons of its own.
    property real headerRightMargin: 0

    readonly property int entryCount: favoriteRows.count + driveRows.count + folderRows.count + fileRows.count
    readonly property bool fetching: fetch.fetching

    signal entryTapped(int index, string path, string name, bool isFolder, int fileRow)
    signal upRequested()
    signal topRequested()
    signal crumbRequested(string path)

    Identifiers { id: ids }

    FolderModel { id: favorites; rootPath: view.browser && view.folder.length === 0 ? view.browser.favoritesFolder : "" }
    FolderModel { id: subFolders; rootPath: view.folder }

    function refreshFavorites() {
        favorites.refresh()
    }
    // The entry with that index, as laid out; null for none.
    function entryAt(index) {
        for (var i = 0; i < rows.children.length; ++i) {
            var child = rows.children[i]
            if (child.entryIndex === index && child.visible)
                return child
        }
        return null
    }
    function tapEntry(entry) {
        if (entry)
            view.entryTapped(entry.entryIndex, entry.path, entry.fileName, entry.isFolder, entry.fileRow)
    }
    // The keys go to the entries while the view is on screen.
    function takeFocus() {
        keys.forceActiveFocus()
    }

    BreadcrumbViewHeader {
        id: header
        anchors { left: parent.left; right: parent.right; rightMargin: view.headerRightMargin; top: parent.top }
        folder: view.folder
        topFolder: view.topFolder
        topName: view.topName
        onUpRequested: view.upRequested()
        onTopRequested: view.topRequested()
        onCrumbRequested: view.crumbRequested(path)
    }

    FocusAreaItemActionHandler {
        id: keys
        objectName: "fileBrowserKeys"
        anchors.fill: entries
        count: view.entryCount
        current: view.selectedIndex
        onSelectRequested: {
            var entry = view.entryAt(index)
            if (entry) {
                view.tapEntry(entry)
                entries.show(entry)
            }
        }
        // A selected folder opens as on a second tap; a file stays selected for the deck.
        onActionRequested: {
            var entry = view.entryAt(index)
            if (entry && entry.isFolder)
                view.tapEntry(entry)
        }
        onBackRequested: view.upRequested()
    }

    Flickable {
        id: entries
        anchors { left: parent.left; right: parent.right; top: header.bottom; bottom: parent.bottom; topMargin: 8 }
        clip: true
        contentHeight: rows.height + (fetch.visible ? fetch.height : 0)
        boundsBehavior: Flickable.StopAtBounds

        function show(entry) {
            if (entry.y < contentY)
                contentY = entry.y
            else if (entry.y + entry.height > contentY + height)
                contentY = entry.y + entry.height - height
        }

        Column {
            id: rows
            width: entries.width
            spacing: 2

            Repeater {
                id: favoriteRows
                model: view.folder.length === 0 ? favorites : null
                delegate: BreadcrumbViewListEntryDelegate {
                    id: entry
                    readonly property int entryIndex: index
                    readonly property int fileRow: -1
                    Common.ObjectId { base: "fileEntry"; index: entry.entryIndex }
                    width: rows.width
                    fileName: model.display
                    path: model.fullPath
                    isFolder: true
                    selected: view.selectedIndex === index
                    onTapped: { view.takeFocus(); view.tapEntry(entry) }
                }
            }
            Repeater {
                id: driveRows
                model: view.folder.length === 0 && view.devices ? view.devices.deviceModel : null
                delegate: BreadcrumbViewListEntryDelegate {
                    id: entry
                    readonly property int entryIndex: favoriteRows.count + index
                    readonly property int fileRow: -1
                    Common.ObjectId { base: "fileEntry"; index: entry.entryIndex }
                    width: rows.width
                    fileName: model.shortName
                    path: model.path
                    isFolder: true
                    selected: view.selectedIndex === entryIndex
                    onTapped: { view.takeFocus(); view.tapEntry(entry) }
                }
            }
            Repeater {
                id: folderRows
                model: view.folder.length > 0 ? subFolders : null
                delegate: BreadcrumbViewListEntryDelegate {
                    id: entry
                    readonly property int entryIndex: index
                    readonly property int fileRow: -1
                    Common.ObjectId { base: "fileEntry"; index: entry.entryIndex }
                    width: rows.width
                    fileName: model.display
                    path: model.fullPath
                    isFolder: true
                    selected: view.selectedIndex === index
                    onTapped: { view.takeFocus(); view.tapEntry(entry) }
                }
            }
            Repeater {
                id: fileRows
                model: view.fileModel
                delegate: BreadcrumbViewListEntryDelegate {
                    id: entry
                    readonly property int entryIndex: folderRows.count + index
                    readonly property int fileRow: index
                    Common.ObjectId { base: "fileEntry"; index: entry.entryIndex }
                    width: rows.width
                    fileName: model.filename !== undefined ? model.filename : ""
                    path: model.absolutePath !== undefined ? model.absolutePath : ""
                    length: model.length
                    bpm: model.bpm
                    isFolder: false
                    selected: view.selectedIndex === entryIndex
                    onTapped: { view.takeFocus(); view.tapEntry(entry) }
                }
            }
        }
        FileSystemFetchDetector {
            id: fetch
            anchors { left: parent.left; right: parent.right }
            y: rows.height + 8
            height: 40
            folderModel: view.folder.length > 0 ? subFolders : favorites
            watchesFiles: view.folder.length > 0
        }
    }
    Text {
        objectName: "emptyFolder"
        anchors.centerIn: entries
        visible: view.entryCount === 0 && !fetch.fetching
        color: ids.dimText
        font.pixelSize: 24
        text: view.folder.length === 0 ? qsTr("No drives or favourites") : qsTr("No folders or audio files here")
    }
}
