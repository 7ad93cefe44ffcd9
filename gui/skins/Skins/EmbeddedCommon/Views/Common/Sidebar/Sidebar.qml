import QtQuick 2.12
import Tessel 1.0
import "../../.."
import "../../../../Common/StateNodes" as State

// The browser's sidebar: the collections the library controller lists (the library's lists,
// the files, the search), the drives, other players' drives and the favourites. A tap on a
// collection selects it in "/Client/Librarian/Collections"; a tap on a folder asks the browser
// to show it in the file browser.
Rectangle {
    id: sidebar

    readonly property var librarian: Tessel.librarianController
    readonly property var browser: librarian ? librarian.fileBrowserController : null
    readonly property var devices: librarian ? librarian.devicesController : null
    // The folder the file browser shows, to mark the entry it was opened from.
    property string shownFolder: ""
    // Rows of the device list by kind, as their entries count themselves.
    property int localDriveCount: 0
    property int networkDriveCount: 0

    signal folderChosen(string path, string name)
    // A drive or favourite folder held down and moved on is carried onto a list beside.
    signal folderCarryStarted(string path, string name, point at)
    signal folderCarryMoved(point at)
    signal folderCarryEnded(bool dropped)

    // A list carried from the lists beside onto a drive other than its own is made there, its
    // tracks packed onto the drive.
    function packList(carrier, root) {
        if (!carrier || !carrier.listsController || carrier.listPath.length === 0 || root.charAt(0) !== "/")
            return
        var first = carrier.listPath.split("\uffff")[0]
        if (first === root || first === root + "/")
            return
        carrier.listsController.packListToDrive(carrier.listPath, root)
    }
    // The folder shown lies in the folder (or is it).
    function shows(path) {
        return shownFolder.length > 0 && path.length > 0 && (shownFolder === path || shownFolder.indexOf(path + "/") === 0)
    }

    Identifiers { id: ids }
    State.QmlStateNode { id: collections; path: "/Client/Librarian/Collections" }
    FolderModel { id: favorites; rootPath: sidebar.browser ? sidebar.browser.favoritesFolder : "" }
    Connections {
        target: sidebar.browser
        ignoreUnknownSignals: true
        function onFavoritesChanged() {
            favorites.refresh()
        }
    }

    objectName: "sidebar"
    color: ids.background

    function label(name) {
        // The names the lists carry, as the DJ reads them.
        var labels = { "Crates": qsTr("Library"), "Playlists": qsTr("Playlists"), "Hotlist": qsTr("Hot list"),
                       "Files": qsTr("Files"), "Search": qsTr("Search"), "StreamingPlaylists": qsTr("Playlists"),
                       "StreamingSearch": qsTr("Search") }
        return labels[name] !== undefined ? labels[name] : name
    }

    Flickable {
        anchors { fill: parent; margins: 8 }
        clip: true
        contentHeight: column.height
        boundsBehavior: Flickable.StopAtBounds

        Column {
            id: column
            width: parent.width
            spacing: 4

            SidebarButton { width: column.width; isTitle: true; text: qsTr("COLLECTIONS") }
            Repeater {
                model: collections.entries
                delegate: SidebarButton {
                    objectName: "sidebarCollection" + modelData
                    width: column.width
                    text: sidebar.label(modelData)
                    selected: collections.index === index && sidebar.shownFolder.length === 0
                    onTapped: collections.select(index)
                }
            }

            SidebarButton { width: column.width; isTitle: true; text: qsTr("DRIVES"); visible: sidebar.localDriveCount > 0 }
            Repeater {
                model: sidebar.devices ? sidebar.devices.deviceModel : null
                delegate: SidebarButton {
                    readonly property bool network: model.type === 3
                    objectName: "sidebarDrive" + index
                    visible: !network
                    Component.onCompleted: if (!network) ++sidebar.localDriveCount
                    Component.onDestruction: if (!network) --sidebar.localDriveCount
                    height: visible ? 52 : 0
                    width: column.width
                    text: model.shortName
                    selected: sidebar.shows(model.path)
                    takesLists: model.readOnly !== true
                    carriesFolder: true
                    onTapped: sidebar.folderChosen(model.path, model.shortName)
                    onListDropped: sidebar.packList(carrier, model.path)
                    onFolderCarryStarted: sidebar.folderCarryStarted(model.path, model.shortName, at)
                    onFolderCarryMoved: sidebar.folderCarryMoved(at)
                    onFolderCarryEnded: sidebar.folderCarryEnded(dropped)
                }
            }

            // Other players' drives, under the network's own name.
            SidebarButton {
                objectName: "sidebarNetworkTitle"
                width: column.width
                isTitle: true
                visible: sidebar.networkDriveCount > 0
                text: sidebar.browser ? sidebar.browser.getDisplayTextForNetworkpath("/net:/").toUpperCase() : ""
            }
            Repeater {
                model: sidebar.devices ? sidebar.devices.deviceModel : null
                delegate: SidebarButton {
                    readonly property bool network: model.type === 3
                    objectName: "sidebarNetwork" + index
                    visible: network
                    Component.onCompleted: if (network) ++sidebar.networkDriveCount
                    Component.onDestruction: if (network) --sidebar.networkDriveCount
                    height: visible ? 52 : 0
                    width: column.width
                    text: model.shortName
                    selected: network && sidebar.shows("/net:/" + model.path.substring(6))
                    onTapped: sidebar.folderChosen(model.path, model.shortName)
                }
            }

            SidebarButton { width: column.width; isTitle: true; text: qsTr("FAVORITES"); visible: favoriteRows.count > 0 }
            Repeater {
                id: favoriteRows
                model: favorites
                delegate: SidebarButton {
                    objectName: "sidebarFavorite" + model.display
                    width: column.width
                    text: model.display
                    selected: sidebar.browser !== null && sidebar.shows(sidebar.browser.folderOfFavorite(model.fullPath))
                    readonly property string folder: sidebar.browser ? sidebar.browser.folderOfFavorite(model.fullPath) : model.fullPath
                    carriesFolder: true
                    onTapped: sidebar.folderChosen(folder, model.display)
                    onFolderCarryStarted: sidebar.folderCarryStarted(folder, model.display, at)
                    onFolderCarryMoved: sidebar.folderCarryMoved(at)
                    onFolderCarryEnded: sidebar.folderCarryEnded(dropped)
                }
            }
        }
    }
}
