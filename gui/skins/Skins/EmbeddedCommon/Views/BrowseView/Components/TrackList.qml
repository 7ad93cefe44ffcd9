import QtQuick 2.12
import QtQml.Models 2.12
import "../../.."
import "../../../../Common/StateNodes" as State
import "Components" as Parts
import "LayoutStates"

// The tracks of the shown list. A tap makes a track the one the load buttons take; its check
// box adds it to the selection; a swipe to the right loads it to the left deck, to the left
// the right deck; held down, it is carried with the finger onto a list of the lists beside.
// The rows follow the song-list layout the DJ picks in the list's head.
ListView {
    id: trackList

    // The library's list controller (its model and its current row), or null.
    property var controller: null
    property int decks: 2
    // The role the rows are ordered by ("" when none): shown in the rows when no column is it.
    property string sortRole: ""
    readonly property var selection: controller ? controller.collectionSelectionModel : null

    // The layout: the DJ's style, and a narrow list (the drive's lists beside it).
    readonly property bool comfortable: layoutStyle.text === "Comfortable"
    readonly property bool compact: width < 860
    // Set by the layout states.
    property int rowHeight: 56
    property bool showsArt: false
    property bool showsArtistColumn: true
    property bool showsKey: true
    property bool showsLength: true
    readonly property bool showsPlayOrder: controller !== null && controller.isCurrentCollectionPlaylist === true

    // Where the columns start, shared with the headers above the list; each column is as wide
    // as its header with the sort arrow.
    readonly property real selectWidth: 52
    readonly property real playOrderWidth: showsPlayOrder ? 48 : 0
    readonly property real artSize: showsArt ? rowHeight - 16 : 0
    readonly property real titleX: selectWidth + playOrderWidth + (showsArt ? artSize + 12 : 4)
    readonly property real previewX: width - 60
    readonly property real bpmX: previewX - 72
    readonly property real lengthX: showsLength ? bpmX - 96 : bpmX
    readonly property real keyX: showsKey ? lengthX - 84 : lengthX
    readonly property real artistX: showsArtistColumn ? titleX + (keyX - titleX) * 0.55 : keyX

    // The preview of the browser, on the players that have one. A hidden list follows nothing:
    // its rows' buttons would otherwise redraw an idle screen whenever a collection settles.
    readonly property bool canPreview: visible && preview.available && controller !== null
                                       && controller.canCurrentCollectionShowTrackPreviews === true
    readonly property string previewedPath: visible ? preview.text : ""

    // The selected rows, for the rows' check boxes.
    readonly property var selectedRows: {
        var rows = []
        if (!selection)
            return rows
        var indexes = selection.selectedIndexes
        for (var i = 0; i < indexes.length; ++i)
            rows.push(indexes[i].row)
        return rows
    }

    // The model's rows, counted on its own signals: a reset that ends with as many rows as
    // before changes no count of the list's, though the count read during it was 0.
    property int rowTotal: 0

    signal rowTapped(int row)
    // A held row carried by the finger: the ids of the tracks it carries and where the finger
    // is, in the window's coordinates.
    signal carryStarted(var trackIds, point at)
    signal carryMoved(point at)
    signal carryEnded(bool dropped)

    Identifiers { id: ids }
    State.QmlStateNode { id: layoutStyle; path: "/GUI/SongListLayoutStyle" }
    State.QmlStateNode { id: preview; path: "/Client/Librarian/Preview/PreviewTrackPath" }
    State.QmlStateNode { id: loadToDeck1; path: "/Client/Librarian/LoadToDeck1" }
    State.QmlStateNode { id: loadToDeck2; path: "/Client/Librarian/LoadToDeck2" }

    function choose(row) {
        trackList.currentIndex = row
        if (controller)
            controller.setCurrentIndex(row)
    }
    // A swiped row goes to the deck as LOAD TO DECK takes it: made the current row first.
    function loadRow(row, deck) {
        choose(row)
        var load = deck === 1 ? loadToDeck1 : loadToDeck2
        load.set(true)
    }
    // The held row's track, or every selected track when the held row is one of them.
    function carriedIds(row, trackId) {
        if (selectedRows.indexOf(row) < 0 || !controller)
            return [String(trackId)]
        return String(controller.getSelectedTrackIds()).split(";").filter(function(id) { return id.length > 0 })
    }
    function toggleSelected(row) {
        if (selection && model)
            selection.select(model.index(row, 0), ItemSelectionModel.Toggle)
    }
    // Back to the chosen row alone.
    function selectOnlyChosen() {
        if (!selection)
            return
        if (selection.currentIndex.valid && controller)
            controller.setCurrentIndex(selection.currentIndex.row)
        else
            selection.clearSelection()
    }
    function askPreview(path) {
        if (preview.available)
            preview.translator.string = path
    }
    function countRows() {
        rowTotal = model && typeof model.rowCount === "function" ? model.rowCount() : 0
    }
    function text(value) {
        return value !== undefined && value !== null ? String(value) : ""
    }

    objectName: "trackList"
    clip: true
    onModelChanged: countRows()
    onCountChanged: countRows()
    model: controller && controller.collectionModel ? controller.collectionModel : null
    currentIndex: -1
    boundsBehavior: Flickable.StopAtBounds

    states: [
        DefaultLayoutState { list: trackList; when: !trackList.comfortable && !trackList.compact },
        CompactLayoutState { list: trackList; when: !trackList.comfortable && trackList.compact },
        ComfortableLayoutState { list: trackList; when: trackList.comfortable && !trackList.compact },
        ComfortableCompactLayoutState { list: trackList; when: trackList.comfortable && trackList.compact }
    ]

    // The list's head: the selection's figures, and the layout switch.
    header: Item {
        objectName: "trackListHead"
        width: trackList.width
        height: 48

        Parts.Select {
            id: selectionBox
            objectName: "selectOnlyChosen"
            anchors.verticalCenter: parent.verticalCenter
            x: 2
            checkedColor: ids.selection
            selected: trackList.controller !== null && trackList.controller.selectedTrackCount > 1
            visible: selected
            onSelectionToggled: trackList.selectOnlyChosen()
        }
        Text {
            objectName: "selectionSummary"
            anchors { left: parent.left; leftMargin: trackList.selectWidth + 4; right: layoutButton.left; rightMargin: 12; verticalCenter: parent.verticalCenter }
            clip: true
            color: ids.dimText
            font.pixelSize: 18
            text: {
                var c = trackList.controller
                if (!c || trackList.rowTotal === 0)
                    return ""
                if (c.selectedTrackCount > 1)
                    return qsTr("%1 tracks selected \u00B7 %2").arg(c.selectedTrackCount).arg(c.durationOfSelectedTracks)
                if (trackList.rowTotal === 1)
                    return qsTr("1 track \u00B7 %1").arg(c.totalDuration)
                return qsTr("%1 tracks \u00B7 %2").arg(trackList.rowTotal).arg(c.totalDuration)
            }
        }
        Rectangle {
            id: layoutButton
            objectName: "songListLayoutButton"
            anchors { right: parent.right; rightMargin: 8; verticalCenter: parent.verticalCenter }
            width: 232
            height: 40
            radius: 6
            visible: layoutStyle.available
            color: layoutArea.pressed ? Qt.lighter(ids.button, 1.4) : ids.button
            Text {
                anchors.centerIn: parent
                color: ids.text
                font.pixelSize: 16
                font.bold: true
                text: trackList.comfortable ? qsTr("ROWS: COMFORTABLE") : qsTr("ROWS: DEFAULT")
            }
            MouseArea {
                id: layoutArea
                anchors.fill: parent
                onClicked: layoutStyle.select(trackList.comfortable ? 0 : 1)
            }
        }
    }

    footer: Parts.FetchMore {
        width: trackList.width
        controller: trackList.controller
    }

    delegate: Item {
        id: row

        readonly property string title: trackList.text(model.song)
        readonly property string artist: trackList.text(model.artist)
        readonly property string bpm: trackList.text(model.bpm)
        readonly property string path: trackList.text(model.absolutePath)
        // The controller's current row, which the load buttons take.
        readonly property bool chosen: trackList.selection && trackList.selection.currentIndex.valid
                                       ? trackList.selection.currentIndex.row === index : ListView.isCurrentItem
        readonly property bool selected: trackList.selectedRows.indexOf(index) >= 0
        readonly property bool previewing: path.length > 0 && path === trackList.previewedPath
        // Set by the row's layout state.
        property bool twoLines: false
        property int titleSize: 22
        property int detailSize: 20
        property bool showsRating: false
        // How far a swipe moves the row before letting go loads it.
        readonly property real swipeThreshold: width / 4
        readonly property bool showsSortRole: ["", "song", "artist", "bpm", "key", "length", "playOrder"]
                                              .indexOf(trackList.sortRole) < 0
                                              && !(trackList.sortRole === "rating" && showsRating)

        objectName: "track" + index
        width: trackList.width
        height: trackList.rowHeight

        states: [
            DefaultLayoutDelegateState { row: row; when: trackList.state === "default" },
            CompactLayoutDelegateState { row: row; when: trackList.state === "compact" },
            ComfortableLayoutDelegateState { row: row; when: trackList.state === "comfortable" },
            ComfortableCompactLayoutDelegateState { row: row; when: trackList.state === "comfortableCompact" }
        ]

        Parts.SwipeRightItem {
            objectName: "swipeLoad1_" + index
            anchors.fill: parent
            deck: 1
            offset: face.x
            threshold: row.swipeThreshold
        }
        Parts.SwipeLeftItem {
            objectName: "swipeLoad2_" + index
            anchors.fill: parent
            deck: 2
            offset: trackList.decks >= 2 ? -face.x : 0
            threshold: row.swipeThreshold
        }

        Rectangle {
            id: face
            width: row.width
            height: row.height
            color: row.chosen ? ids.selection
                              : (row.selected ? Qt.darker(ids.selection, 2.2) : (index % 2 ? ids.panel : ids.background))
            Behavior on x {
                enabled: !swipe.drag.active
                NumberAnimation { duration: 120 }
            }

            MouseArea {
                id: swipe
                // Held down, the row is carried (the selected tracks with it, when it is one of
                // them) instead of swiped, and the list under it keeps still.
                property bool carrying: false
                anchors.fill: parent
                preventStealing: carrying
                drag.target: carrying ? null : face
                drag.axis: Drag.XAxis
                drag.minimumX: trackList.decks >= 2 ? -row.width / 3 : 0
                drag.maximumX: row.width / 3
                drag.threshold: 24
                onClicked: {
                    trackList.choose(index)
                    trackList.rowTapped(index)
                }
                onPressAndHold: {
                    if (Math.abs(face.x) >= drag.threshold)
                        return
                    face.x = 0
                    carrying = true
                    trackList.carryStarted(trackList.carriedIds(index, model.trackId), mapToItem(null, mouse.x, mouse.y))
                }
                onPositionChanged: if (carrying) trackList.carryMoved(mapToItem(null, mouse.x, mouse.y))
                onReleased: {
                    if (carrying) {
                        carrying = false
                        trackList.carryEnded(true)
                        return
                    }
                    if (face.x >= row.swipeThreshold)
                        trackList.loadRow(index, 1)
                    else if (-face.x >= row.swipeThreshold && trackList.decks >= 2)
                        trackList.loadRow(index, 2)
                    face.x = 0
                }
                onCanceled: {
                    if (carrying) {
                        carrying = false
                        trackList.carryEnded(false)
                    }
                    face.x = 0
                }
            }

            Parts.Select {
                objectName: "trackSelect" + index
                x: 2
                anchors.verticalCenter: parent.verticalCenter
                rowIndex: index
                selected: row.selected
                checkedColor: row.chosen ? ids.text : ids.selection
                onSelectionToggled: trackList.toggleSelected(rowIndex)
            }
            Parts.PlayOrder {
                x: trackList.selectWidth
                width: trackList.playOrderWidth - 8
                height: parent.height
                visible: trackList.showsPlayOrder
                color: ids.dimText
                value: trackList.showsPlayOrder ? model.playOrder : undefined
            }
            Parts.AlbumArt {
                x: trackList.selectWidth + trackList.playOrderWidth + 4
                anchors.verticalCenter: parent.verticalCenter
                width: trackList.artSize
                height: trackList.artSize
                visible: trackList.showsArt
                value: trackList.showsArt ? model.albumArt : undefined
            }

            Parts.Song {
                id: song
                x: trackList.titleX
                y: row.twoLines ? parent.height * 0.5 - height - 1 : (parent.height - height) / 2
                width: (row.twoLines || !trackList.showsArtistColumn ? trackList.keyX : trackList.artistX)
                       - x - 12 - (sortValue.visible && !row.twoLines ? sortValue.width + 8 : 0) - explicitMark.width
                color: ids.text
                font.pixelSize: row.titleSize
                value: model.song
                fileName: model.filename
            }
            Parts.Explicit {
                id: explicitMark
                anchors { left: song.right; leftMargin: 6; verticalCenter: song.verticalCenter }
                value: model.explicitContent
            }
            Parts.SortRole {
                id: sortValue
                visible: row.showsSortRole && trackList.sortRole.length > 0
                x: row.twoLines ? trackList.keyX - width - 12 : song.x + song.width + explicitMark.width + 8
                y: row.twoLines ? parent.height * 0.5 + 1 : 0
                width: Math.min(implicitWidth, 160)
                height: row.twoLines ? artistText.height : parent.height
                role: visible ? trackList.sortRole : ""
                value: visible ? model[trackList.sortRole] : undefined
                color: ids.selection
            }
            Parts.Artist {
                id: artistText
                x: row.twoLines ? trackList.titleX : trackList.artistX
                y: row.twoLines ? parent.height * 0.5 + 1 : (parent.height - height) / 2
                width: (row.twoLines ? (sortValue.visible ? sortValue.x : trackList.keyX) - (rating.visible ? rating.width + 16 : 0)
                                     : trackList.keyX) - x - 12
                color: row.chosen ? ids.text : ids.dimText
                font.pixelSize: row.detailSize
                value: model.artist
            }
            Parts.Rating {
                id: rating
                anchors { left: artistText.left; leftMargin: Math.min(artistText.contentWidth, artistText.width) + 12; verticalCenter: artistText.verticalCenter }
                visible: row.showsRating
                color: ids.play
                value: row.showsRating ? model.rating : undefined
            }
            Parts.Key {
                // Under its column's header.
                horizontalAlignment: Text.AlignLeft
                x: trackList.keyX
                width: trackList.lengthX - trackList.keyX - 8
                height: parent.height
                visible: trackList.showsKey
                color: ids.text
                font.pixelSize: row.detailSize
                value: trackList.showsKey ? model.key : undefined
            }
            Parts.Length {
                // Under its column's header.
                horizontalAlignment: Text.AlignLeft
                x: trackList.lengthX
                width: trackList.bpmX - trackList.lengthX - 12
                height: parent.height
                visible: trackList.showsLength
                color: row.chosen ? ids.text : ids.dimText
                font.pixelSize: row.detailSize
                value: trackList.showsLength ? model.length : undefined
            }
            Parts.Bpm {
                // Under its column's header.
                horizontalAlignment: Text.AlignLeft
                x: trackList.bpmX
                width: trackList.previewX - trackList.bpmX - 12
                height: parent.height
                color: ids.text
                font.pixelSize: row.detailSize
                value: model.bpm
            }
            Parts.Preview {
                objectName: "trackPreview" + index
                x: trackList.previewX + 4
                anchors.verticalCenter: parent.verticalCenter
                width: 44
                height: 44
                available: trackList.canPreview
                litColor: ids.selection
                path: row.path
                previewedPath: trackList.previewedPath
                onPreviewRequested: trackList.askPreview(path)
                onUnavailableTapped: previewHint.show()
            }
            Parts.PreviewProgress {
                objectName: "trackPreviewProgress" + index
                anchors { left: parent.left; right: parent.right; bottom: parent.bottom }
                active: row.previewing
                color: ids.selection
            }
        }
    }

    Connections {
        target: trackList.model
        ignoreUnknownSignals: true
        function onModelReset() { trackList.countRows() }
        function onRowsInserted() { trackList.countRows() }
        function onRowsRemoved() { trackList.countRows() }
    }

    Text {
        objectName: "emptyTrackList"
        anchors.centerIn: parent
        visible: trackList.rowTotal === 0
        color: ids.dimText
        font.pixelSize: 24
        text: qsTr("No tracks")
    }

    // Said briefly where the player has no preview to play a track on.
    Rectangle {
        id: previewHint
        objectName: "previewUnavailable"
        function show() {
            visible = true
            hideHint.restart()
        }
        anchors { horizontalCenter: parent.horizontalCenter; bottom: parent.bottom; bottomMargin: 16 }
        width: hintText.implicitWidth + 40
        height: 48
        radius: 6
        visible: false
        color: ids.button
        Text {
            id: hintText
            anchors.centerIn: parent
            color: ids.text
            font.pixelSize: 20
            text: qsTr("This player has no preview: load the track to a deck to hear it")
        }
        Timer {
            id: hideHint
            interval: 2500
            onTriggered: previewHint.visible = false
        }
    }
}
