import QtQuick 2.12
import Tessel 1.0
import "../../.."
import "../../../Items/CreateCollectionButton"

// The lists of the current drive of one kind (its crates, by default): a tap shows a list's
// tracks, the first entry every track of the drive; the button under them makes a new list,
// which the browser asks a name for. A list held down offers what can be done with it, and
// moved on from there it is carried onto another list, which it goes into; a list of another
// tree carried here becomes a new list of this one; tracks carried onto a list go into it.
Rectangle {
    id: panel

    // The lists controller of the kind shown.
    property var controller: Tessel.librarianController ? Tessel.librarianController.cratesController : null
    property string title: qsTr("CRATES")
    // The first entry ("All tracks"); empty for none.
    property string allText: qsTr("All tracks")
    // The create button's text; empty for none.
    property string createText: qsTr("NEW CRATE")
    // The prefix of the rows' names.
    property string rowName: "crate"
    // What an empty tree says; empty for nothing.
    property string emptyText: ""
    // Its lists can be renamed, deleted and exported.
    property bool editable: true
    // Every track of the drive is shown: the crates' path names the drive alone then.
    readonly property bool allShown: allText.length > 0 && controller !== null && controller.selectedPath.indexOf("/") < 0

    // A list the player named itself (a session's history) reads as the time it was made.
    function shownName(name) {
        var marker = "%%%TITLE_NOT_EDITED%%%"
        if (name.indexOf(marker) !== 0)
            return name
        var seconds = parseInt(name.substring(marker.length), 10)
        return isNaN(seconds) ? qsTr("Untitled") : Qt.formatDateTime(new Date(seconds * 1000), "yyyy-MM-dd hh:mm")
    }

    signal allRequested()
    signal createRequested()
    // A list held down: its index in the controller's model and its name as shown.
    signal menuRequested(var index, string name)
    // A list held down and then moved is carried by the finger (its path and shown name; the
    // point in the window's coordinates) onto another list, which it goes into.
    signal listCarryStarted(string listPath, string name, point at)
    signal listCarryMoved(point at)
    signal listCarryEnded(bool dropped)

    // A carried list of this tree into the list of the index, when it may go there.
    function dropList(target, listPath) {
        if (!controller || listPath.length === 0)
            return
        var destination = controller.getListPath(target)
        // A playlist holds lists only when it is a folder.
        if (controller.getListType() === 1 && !controller.isFolder(destination))
            return
        if (controller.isMovementOfListValid(listPath, destination))
            controller.moveList(listPath, destination, 1)
    }
    // A list of another tree (a history list carried onto the playlists, say) taken in as a new
    // list of this one at the index, beside a playlist that is no folder.
    function takeList(target, source, listPath) {
        if (!controller || !source || listPath.length === 0)
            return
        var id = source.uniqueIdOfListPath(listPath)
        if (id < 0)
            return
        var payload = payloadMaker.createObject(panel)
        payload.setData(MimeTypeListId, id)
        controller.createListFromMimeData(target, payload, 1)
        payload.destroy()
    }
    // A carried list let go on the list of the index.
    function dropCarriedList(target, source, listPath) {
        if (source === controller)
            dropList(target, listPath)
        else
            takeList(target, source, listPath)
    }
    // Dragged tracks (their library-wide ids) into the list of the index.
    function dropTracks(target, trackIds) {
        if (!controller || !trackIds || trackIds.length === 0)
            return
        var payload = payloadMaker.createObject(panel)
        payload.setData(MimeTypeBrowser, trackIds.join(MimeDataSeparator))
        controller.addTracksFromMimeData(target, payload)
        payload.destroy()
    }

    // A carried folder into the list of the index: its files, and for the tree of lists its
    // sub-folders as lists below.
    function dropFolder(target, folder) {
        if (!controller || !folder || folder.length === 0)
            return
        var payload = payloadMaker.createObject(panel)
        payload.setData(MimeTypeSystemFileBrowserFolder, folder)
        controller.addTracksFromMimeData(target, payload)
        payload.destroy()
    }

    Identifiers { id: ids }
    Component { id: payloadMaker; MimeData {} }
    HierarchyFilterModel {
        id: level
        sourceModel: panel.controller ? panel.controller.listModel : null
    }
    // An index cannot be null: without a controller the level keeps the one it had.
    Binding {
        target: level
        property: "sourceParentIndex"
        value: panel.controller ? panel.controller.rootModelIndex : undefined
        when: panel.controller !== null && panel.controller !== undefined
    }

    color: ids.background

    Text {
        id: heading
        anchors { left: parent.left; leftMargin: 8; top: parent.top }
        height: 32
        verticalAlignment: Text.AlignVCenter
        color: ids.dimText
        font.pixelSize: 16
        font.bold: true
        text: panel.title
    }
    // A folder or another tree's list let go beside the lists goes in at the top of the tree.
    DropArea {
        objectName: panel.rowName + "FolderDrop"
        anchors.fill: rows
        keys: ["folder", "list"]
        onDropped: {
            if (!panel.controller)
                return
            if (drop.keys.indexOf("list") >= 0) {
                if (drop.source.listsController !== panel.controller)
                    panel.takeList(panel.controller.rootModelIndex, drop.source.listsController, drop.source.listPath)
            } else {
                panel.dropFolder(panel.controller.rootModelIndex, drop.source.folder)
            }
        }
    }
    ListView {
        id: rows
        anchors { left: parent.left; right: parent.right; top: heading.bottom; bottom: create.visible ? create.top : parent.bottom; bottomMargin: create.visible ? 8 : 0 }
        clip: true
        spacing: 4
        model: level
        boundsBehavior: Flickable.StopAtBounds
        header: Item {
            width: rows.width
            height: panel.allText.length > 0 ? 56 : 0
            visible: panel.allText.length > 0
            Rectangle {
                objectName: panel.rowName + "All"
                width: parent.width
                height: 52
                radius: 4
                color: panel.allShown ? ids.selection : (allArea.pressed ? ids.button : ids.panel)
                Text {
                    anchors { left: parent.left; leftMargin: 16; verticalCenter: parent.verticalCenter }
                    color: ids.text
                    font.pixelSize: 20
                    text: panel.allText
                }
                MouseArea {
                    id: allArea
                    anchors.fill: parent
                    onClicked: panel.allRequested()
                }
            }
        }
        delegate: Rectangle {
            readonly property string name: model.display !== undefined && model.display !== null ? String(model.display) : ""
            readonly property bool chosen: !panel.allShown && panel.controller !== null && panel.controller.selectedTitle === name

            objectName: panel.rowName + index
            width: rows.width
            height: 52
            radius: 4
            color: chosen || dropping.containsDrag ? ids.selection : (area.pressed ? ids.button : ids.panel)
            border.width: dropping.containsDrag ? 2 : 0
            border.color: ids.text

            Text {
                anchors { left: parent.left; leftMargin: 16; right: count.left; rightMargin: 8; verticalCenter: parent.verticalCenter }
                elide: Text.ElideRight
                color: ids.text
                font.pixelSize: 20
                text: panel.shownName(parent.name)
            }
            Text {
                id: count
                anchors { right: parent.right; rightMargin: 12; verticalCenter: parent.verticalCenter }
                color: ids.dimText
                font.pixelSize: 16
                text: model.trackCount !== undefined && model.trackCount >= 0 ? model.trackCount : ""
            }
            MouseArea {
                id: area
                // Held: the menu is up; moved on from there, the list is carried.
                property bool held: false
                property bool carrying: false
                property point pressedAt
                anchors.fill: parent
                preventStealing: held
                onPressed: pressedAt = Qt.point(mouse.x, mouse.y)
                onClicked: if (panel.controller) panel.controller.select(level.sourceIndex(index, 0))
                onPressAndHold: {
                    if (!panel.editable || !panel.controller)
                        return
                    held = true
                    panel.menuRequested(level.sourceIndex(index, 0), panel.shownName(parent.name))
                }
                onPositionChanged: {
                    if (!held)
                        return
                    var at = mapToItem(null, mouse.x, mouse.y)
                    if (!carrying && Math.abs(mouse.x - pressedAt.x) + Math.abs(mouse.y - pressedAt.y) > 24) {
                        carrying = true
                        panel.listCarryStarted(panel.controller.getListPath(level.sourceIndex(index, 0)),
                                               panel.shownName(parent.name), at)
                    }
                    if (carrying)
                        panel.listCarryMoved(at)
                }
                onReleased: {
                    if (carrying)
                        panel.listCarryEnded(true)
                    held = false
                    carrying = false
                }
                onCanceled: {
                    if (carrying)
                        panel.listCarryEnded(false)
                    held = false
                    carrying = false
                }
            }
            DropArea {
                id: dropping
                anchors.fill: parent
                keys: ["tracks", "list", "folder"]
                onDropped: {
                    if (drop.keys.indexOf("list") >= 0) {
                        panel.dropCarriedList(level.sourceIndex(index, 0), drop.source.listsController, drop.source.listPath)
                    } else if (drop.keys.indexOf("folder") >= 0) {
                        panel.dropFolder(level.sourceIndex(index, 0), drop.source.folder)
                    } else {
                        panel.dropTracks(level.sourceIndex(index, 0), drop.source.trackIds)
                    }
                }
            }
        }
    }
    Text {
        objectName: panel.rowName + "Empty"
        anchors { left: rows.left; right: rows.right; top: rows.top; margins: 8; topMargin: rows.headerItem ? rows.headerItem.height + 8 : 8 }
        visible: panel.emptyText.length > 0 && rows.count === 0
        wrapMode: Text.WordWrap
        color: ids.dimText
        font.pixelSize: 18
        text: panel.emptyText
    }
    CreateCollectionButton {
        id: create
        objectName: panel.rowName + "Create"
        anchors { left: parent.left; right: parent.right; bottom: parent.bottom }
        visible: panel.createText.length > 0
        text: "+ " + panel.createText
        onClicked: panel.createRequested()
    }
}
