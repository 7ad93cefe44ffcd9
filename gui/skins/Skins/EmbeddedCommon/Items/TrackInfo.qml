import QtQuick 2.12
import ".."
import "Base" as Base

// Everything the library knows of the browser's chosen track, in a panel over the browser's
// right side. The panel follows the chosen track while it is open.
Base.OverlayBase {
    id: info

    // The library's list controller: its model and the row the load buttons take.
    property var controller: null
    readonly property var selection: controller ? controller.collectionSelectionModel : null
    readonly property int row: selection && selection.currentIndex.valid ? selection.currentIndex.row : -1

    signal closeRequested()

    Identifiers { id: ids }

    objectName: "trackInfo"
    onOutsideTapped: closeRequested()

    // The list resets its own current row with each new model: the chosen one is set again.
    function showChosen() {
        if (!open || row < 0)
            return
        pages.currentIndex = row
        pages.positionViewAtIndex(row, ListView.Beginning)
    }
    onOpenChanged: showChosen()
    onRowChanged: showChosen()

    function textOf(value) {
        return value === undefined || value === null ? "" : String(value)
    }

    SlideDialog {
        id: panel
        objectName: "trackInfoDialog"
        title: qsTr("Track information")
        shown: info.open
        onCloseRequested: info.closeRequested()

        // One page per track of the list, only the chosen one made: its roles are the
        // track's details.
        ListView {
            id: pages
            anchors.fill: parent
            visible: info.row >= 0
            interactive: false
            clip: true
            cacheBuffer: 0
            // Made anew at each opening: nothing of an earlier look at the list is kept.
            model: info.open && info.controller ? info.controller.collectionModel : null
            onCountChanged: info.showChosen()
            highlightRangeMode: ListView.StrictlyEnforceRange
            preferredHighlightBegin: 0
            preferredHighlightEnd: height
            highlightMoveDuration: 0

            delegate: Item {
                id: page
                // A neighbour the list keeps at hand stays out of sight, and unnamed.
                readonly property bool chosen: index === info.row
                width: pages.width
                height: pages.height
                visible: chosen

                readonly property var entries: [
                    { name: "Title", label: qsTr("Title"), value: info.textOf(model.song) },
                    { name: "Artist", label: qsTr("Artist"), value: info.textOf(model.artist) },
                    { name: "Album", label: qsTr("Album"), value: info.textOf(model.album) },
                    { name: "Genre", label: qsTr("Genre"), value: info.textOf(model.genre) },
                    { name: "Bpm", label: qsTr("BPM"), value: info.textOf(model.bpm) },
                    { name: "Key", label: qsTr("Key"), value: info.textOf(model.key) },
                    { name: "Length", label: qsTr("Length"), value: info.textOf(model.length) },
                    { name: "Year", label: qsTr("Year"), value: info.textOf(model.year) },
                    { name: "Label", label: qsTr("Label"), value: info.textOf(model.label) },
                    { name: "Composer", label: qsTr("Composer"), value: info.textOf(model.composer) },
                    { name: "Remixer", label: qsTr("Remixer"), value: info.textOf(model.remixer) },
                    { name: "Rating", label: qsTr("Rating"), value: info.textOf(model.rating) },
                    { name: "Comment", label: qsTr("Comment"), value: info.textOf(model.comment) },
                    { name: "LastPlayed", label: qsTr("Last played"), value: info.textOf(model.timeLastPlayed) },
                    { name: "Added", label: qsTr("Added"), value: info.textOf(model.dateImported) },
                    { name: "File", label: qsTr("File"), value: info.textOf(model.filename) },
                    { name: "Location", label: qsTr("Location"), value: info.textOf(model.directory) }
                ]

                Flickable {
                    id: details
                    anchors { fill: parent; rightMargin: bar.visible ? bar.width + 8 : 0 }
                    contentHeight: lines.height
                    clip: true
                    boundsBehavior: Flickable.StopAtBounds

                    ItemRepeater {
                        id: lines
                        width: details.width
                        model: page.entries
                        delegate: TrackInfoEntry {
                            objectName: page.chosen ? "trackInfo" + modelData.name : ""
                            width: lines.width
                            label: modelData.label
                            value: modelData.value
                        }
                    }
                }
                ScrollBar {
                    id: bar
                    objectName: page.chosen ? "trackInfoScrollBar" : ""
                    anchors { right: parent.right; top: parent.top; bottom: parent.bottom }
                    flickable: details
                }
            }
        }
        Text {
            objectName: "trackInfoEmpty"
            anchors.centerIn: parent
            width: parent.width
            visible: info.row < 0
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            color: ids.dimText
            font.pixelSize: 22
            text: qsTr("Choose a track in the list to see what the library knows of it.")
        }
    }
}
