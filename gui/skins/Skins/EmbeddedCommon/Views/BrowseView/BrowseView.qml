import QtQuick 2.12
import Tessel 1.0
import "../.."
import "../../Items" as Items
import "../../../Common/StateNodes" as State
import "../../StateNodes/States" as States
import "../Common/Sidebar"
import "../../Items/MessageBoxes" as MessageBoxes
import "Components"
import "Components/SortMenu"
import "Components/BreadcrumbView" as Breadcrumb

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
    // The list held down, its menu open; while renaming it, the name dialog names it. It is
    // kept by its path: the tree may be read again meanwhile.
    property var heldLists: null
    property string heldPath: ""
    property string heldName: ""
    property bool listMenuOpen: false
    property bool renaming: false
    readonly property bool showsCrates: cratesState.matches
    readonly property bool showsPlaylists: playlistsState.matches
    // The drive's tree of lists of the library's own kind shows beside the crates where the
    // player enables it.
    readonly property bool showsRavudedo: ravudedoState.matches

    signal closeRequested()
    // The drives' eject view.
    signal ejectRequested()

    Identifiers { id: ids }
    // The collection the browser shows: the library ("Crates") or the file browser ("Files").
    States.CollectionNavigationState { id: navigation }
    readonly property var collections: navigation.collections
    States.CratesState { id: cratesState }
    States.PlaylistsState { id: playlistsState }
    States.RavudedoState { id: ravudedoState }
    States.FilesState { id: filesState }
    States.FiltersState { id: filtersState }

    objectName: "browseView"

    // The control focus (the browse encoder, the arrow keys): the lists beside the tracks or
    // the tracks take its steps and presses; Back goes from the tracks to the lists.
    property var controlFocus: null
    readonly property string focusedArea: controlFocus ? controlFocus.currentArea : ""
    // Shown once the encoder or a key has been used: a finger needs no frame.
    property bool focusFrameShown: false
    readonly property var focusLists: showsPlaylists ? (librarian ? librarian.playlistsController : null)
                                                     : (librarian ? librarian.cratesController : null)
    HierarchyFilterModel {
        id: focusListRows
        sourceModel: browseView.focusLists ? browseView.focusLists.listModel : null
    }
    // Only a controller's index: without one the rows stay empty.
    Binding {
        target: focusListRows
        property: "sourceParentIndex"
        value: browseView.focusLists ? browseView.focusLists.rootModelIndex : undefined
        when: browseView.focusLists !== null
    }
    // The crates have "All tracks" above their rows (-1).
    function focusedListRow() {
        var lists = focusLists
        if (!lists)
            return -1
        if (showsCrates && lists.selectedPath.indexOf("/") < 0)
            return -1
        for (var row = 0; row < focusListRows.rowCount(); ++row)
            if (String(focusListRows.data(focusListRows.index(row, 0))) === lists.selectedTitle)
                return row
        return -1
    }
    function stepLists(steps) {
        var last = focusListRows.rowCount() - 1
        var first = showsCrates ? -1 : 0
        var row = Math.max(first, Math.min(last, focusedListRow() + steps))
        if (row < 0)
            showLibrary()
        else if (focusLists)
            focusLists.select(focusListRows.sourceIndex(row, 0))
    }
    function stepTracks(steps) {
        if (!collection || !rows)
            return
        var selection = collection.collectionSelectionModel
        var current = selection && selection.currentIndex.valid ? selection.currentIndex.row : -1
        // From no row, the first step is the first row.
        var row = Math.max(0, Math.min(rows.rowCount() - 1, current < 0 ? steps - 1 : current + steps))
        if (row < 0 || row === current)
            return
        collection.setCurrentIndex(row)
        trackList.positionViewAtIndex(row, ListView.Contain)
    }
    Connections {
        target: browseView.visible && !browseView.showFiles ? browseView.controlFocus : null
        ignoreUnknownSignals: true
        function onIndexMoved(steps, shift) {
            browseView.focusFrameShown = true
            if (browseView.focusedArea === FocusAreaCollectionNavigation)
                browseView.stepLists(steps)
            else if (browseView.focusedArea === FocusAreaTracklist)
                browseView.stepTracks(shift ? steps * 10 : steps)
        }
        // The list chosen is opened: its tracks take the focus.
        function onActionTriggered(shift) {
            browseView.focusFrameShown = true
            if (browseView.focusedArea === FocusAreaCollectionNavigation)
                browseView.controlFocus.focusOn(FocusAreaTracklist)
        }
        function onFolderUpRequested() {
            browseView.focusFrameShown = true
            if (browseView.focusedArea === FocusAreaTracklist && lists.visible)
                browseView.controlFocus.focusOn(FocusAreaCollectionNavigation)
        }
    }
    Connections {
        target: browseView.controlFocus
        ignoreUnknownSignals: true
        function onCurrentAreaChanged() {
            if (browseView.visible)
                browseView.focusFrameShown = true
        }
    }
    color: ids.background

    function openCollection(name) {
        navigation.show(name)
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
        renaming = false
        nameDialog.title = title
        naming = true
        nameDialog.open("")
    }
    function openListMenu(controller, index, name) {
        heldLists = controller
        heldPath = controller.getListPath(index)
        heldName = name
        listMenuOpen = true
    }
    function askNewListName() {
        listMenuOpen = false
        search.closeKeyboard()
        namingFor = heldLists
        renaming = true
        nameDialog.title = qsTr("Rename \"%1\"").arg(heldName)
        naming = true
        nameDialog.open(heldName)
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
        if (filesState.matches) {
            showFiles = true
            return
        }
        if (collectionName.length === 0)
            return
        showFiles = false
        if (playlistsState.matches && librarian && librarian.playlistsController)
            librarian.playlistsController.selectRoot()
        else if (collectionName === "Crates" && visible)
            showLibrary()
    }

    onRowsChanged: readSorting()
    Component.onCompleted: readSorting()
    // A deck refused a load where it was asked for (see LoadRejectedNotifier).
    function deckRefused(deck) {
        loadRejected.answered(deck)
    }
    // The file of the library row the load buttons take, empty without one.
    function currentTrackPath() {
        var model = collection ? collection.collectionSelectionModel : null
        if (!model || !model.currentIndex.valid || typeof collection.trackPathAt !== "function")
            return ""
        return collection.trackPathAt(model.currentIndex.row)
    }
    // What the browser opened over itself goes with it.
    function closeOwnDialogs() {
        search.closeKeyboard()
        sortMenuOpen = false
        searchMenuOpen = false
        naming = false
        retrying.dismiss()
        padRefused.dismiss()
    }
    // The view is shown while "/GUI/ShowBrowseView" is on: its end, or the pulse that closes
    // every dialog, closes these too.
    ViewStatesObserverObject { onClosed: browseView.closeOwnDialogs() }
    onVisibleChanged: {
        if (!visible)
            focusFrameShown = false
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
        onFolderCarryStarted: carrier.startFolder(path, name, at)
        onFolderCarryMoved: carrier.follow(at)
        onFolderCarryEnded: carrier.end(dropped)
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
            // The boxes can be put away ("ShowFilterBoxes").
            visible: filtersState.shown
            z: 1
            anchors { left: parent.left; right: parent.right; top: search.bottom; margins: 12; topMargin: 8 }
            controller: browseView.librarian ? browseView.librarian.filterBoxController : null
        }

        // The drive's crates and its tree of lists, or its playlists and history lists, beside
        // the tracks.
        Item {
            id: lists
            anchors { left: parent.left; leftMargin: 12; top: filterBoxes.bottom; topMargin: 8; bottom: buttons.top; bottomMargin: 8 }
            width: browseView.showsCrates || browseView.showsPlaylists ? 240 : 0
            visible: width > 0

            Crates {
                id: crates
                anchors { left: parent.left; right: parent.right; top: parent.top; bottom: browseView.showsRavudedo ? ravudedo.top : parent.bottom; bottomMargin: browseView.showsRavudedo ? 8 : 0 }
                visible: browseView.showsCrates
                onAllRequested: browseView.showLibrary()
                onCreateRequested: browseView.askListName(controller, qsTr("Name the new crate"))
                onMenuRequested: browseView.openListMenu(controller, index, name)
                onListCarryStarted: carrier.startList(controller, listPath, name, at)
                onListCarryMoved: carrier.follow(at)
                onListCarryEnded: carrier.end(dropped)
            }
            Playlist {
                id: playlists
                anchors { left: parent.left; right: parent.right; top: parent.top; bottom: history.top; bottomMargin: 8 }
                visible: browseView.showsPlaylists
                onCreateRequested: browseView.askListName(controller, qsTr("Name the new playlist"))
                onMenuRequested: browseView.openListMenu(controller, index, name)
                onListCarryStarted: carrier.startList(controller, listPath, name, at)
                onListCarryMoved: carrier.follow(at)
                onListCarryEnded: carrier.end(dropped)
            }
            Ravudedo {
                id: ravudedo
                anchors { left: parent.left; right: parent.right; bottom: parent.bottom }
                height: parent.height * 0.35
                visible: browseView.showsRavudedo
                onCreateRequested: browseView.askListName(controller, qsTr("Name the new ravudedo"))
                onMenuRequested: browseView.openListMenu(controller, index, name)
                onListCarryStarted: carrier.startList(controller, listPath, name, at)
                onListCarryMoved: carrier.follow(at)
                onListCarryEnded: carrier.end(dropped)
            }
            Historylist {
                id: history
                anchors { left: parent.left; right: parent.right; bottom: parent.bottom }
                height: parent.height * 0.4
                visible: browseView.showsPlaylists
                onMenuRequested: browseView.openListMenu(controller, index, name)
                // Carried onto the playlists, a session's history becomes a playlist.
                onListCarryStarted: carrier.startList(controller, listPath, name, at)
                onListCarryMoved: carrier.follow(at)
                onListCarryEnded: carrier.end(dropped)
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
            onCarryStarted: carrier.start(trackIds, at)
            onCarryMoved: carrier.follow(at)
            onCarryEnded: carrier.end(dropped)
            anchors { left: lists.right; right: parent.right; top: headers.bottom; bottom: buttons.top; bottomMargin: 8 }
        }
        Breadcrumb.ControllerIndexHandler { list: trackList }
        UpdatingHint {
            anchors { left: trackList.left; right: trackList.right; bottom: trackList.bottom; margins: 8 }
        }

        // The focused area's frame.
        Rectangle {
            objectName: "listsFocusFrame"
            anchors.fill: lists
            anchors.margins: -2
            visible: browseView.focusFrameShown && lists.visible && browseView.focusedArea === FocusAreaCollectionNavigation
            color: "transparent"
            border { color: ids.selection; width: 2 }
        }
        Rectangle {
            objectName: "tracksFocusFrame"
            anchors.fill: trackList
            anchors.margins: -2
            visible: browseView.focusFrameShown && browseView.focusedArea === FocusAreaTracklist
            color: "transparent"
            border { color: ids.selection; width: 2 }
        }

        Row {
            id: buttons
            anchors { horizontalCenter: parent.horizontalCenter; bottom: parent.bottom; bottomMargin: 12 }
            spacing: 16

            // Opened for a pad, the browser fills that pad: the decks' buttons make room for
            // the pad's own.
            Repeater {
                model: loadToPad.target !== null ? 0 : browseView.decks
                delegate: Items.Button {
                    objectName: "loadToDeck" + (index + 1)
                    width: 240
                    text: qsTr("LOAD TO DECK %1").arg(index + 1)
                    onClicked: {
                        loadRejected.requested(index + 1, browseView.currentTrackPath())
                        var load = Tessel.getProperty("/Client/Librarian/LoadToDeck" + (index + 1))
                        // The library controller loads the current row and switches the request off.
                        if (load && load.translator)
                            load.translator.state = true
                    }
                }
            }
            // A deck's pads asked for a sample: the chosen track goes into that pad, and the
            // browser closes back to the pads. Closing it another way leaves the pad as it was.
            Items.Button {
                id: loadToPad

                readonly property var target: String(padTarget.text).match(/Deck(\d+)\/Sampler\/Pad(\d+)$/)
                readonly property int row: browseView.collection && browseView.collection.collectionSelectionModel
                                           && browseView.collection.collectionSelectionModel.currentIndex.valid
                                           ? browseView.collection.collectionSelectionModel.currentIndex.row : -1

                State.QmlStateNode { id: padTarget; path: "/GUI/SamplerPadLoadTarget" }
                Connections {
                    target: browseView
                    function onVisibleChanged() {
                        if (!browseView.visible && padTarget.text.length > 0)
                            padTarget.translator.string = ""
                    }
                }

                // The chosen track's length as the library knows it (-1 unknown): a pad's
                // sampler takes no sample longer than its limit.
                readonly property int seconds: row >= 0 && browseView.collection
                                               && typeof browseView.collection.trackLengthAt === "function"
                                               ? browseView.collection.trackLengthAt(row) : -1
                readonly property bool tooLong: seconds > padRefused.maxSeconds

                objectName: "loadToPad"
                visible: target !== null
                width: 320
                fontSize: 20
                text: target ? qsTr("LOAD TO PAD %1 (DECK %2)").arg(target[2]).arg(target[1]) : ""
                enabled: row >= 0 && !tooLong && typeof browseView.collection.trackPathAt === "function"
                onClicked: {
                    var path = browseView.collection.trackPathAt(row)
                    var pad = Tessel.getProperty(padTarget.text + "/NewSamplePath")
                    if (path.length === 0 || !pad || !pad.translator) {
                        browseView.closeRequested()
                        return
                    }
                    padRefused.watch(padTarget.text, target[2], path)
                    pad.translator.string = path
                }
            }
            Items.Button {
                objectName: "trackInfoButton"
                text: qsTr("INFO")
                onClicked: trackInfo.open = true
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
        controlFocus: browseView.controlFocus
        onLibraryRequested: browseView.showFiles = false
        onLoadRequested: loadRejected.requested(deck, fileBrowser.selectedPath)
        onCloseRequested: browseView.closeRequested()
    }

    // What a pad can take, beside LOAD TO PAD: said before the tap for a track the library
    // knows to be too long, and, for a file the pad refused all the same, a note that stays
    // until the DJ has read it.
    Text {
        objectName: "loadToPadLimit"
        visible: loadToPad.visible && loadToPad.tooLong && !padRefused.visible
        anchors { left: library.left; right: library.right; bottom: parent.bottom; bottomMargin: 100; leftMargin: 24; rightMargin: 24 }
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.Wrap
        color: ids.warning
        font.pixelSize: 20
        text: qsTr("A pad takes tracks of up to %1 s: this one is %2 s long").arg(padRefused.maxSeconds)
                  .arg(loadToPad.seconds)
    }
    // LOAD TO PAD's answer. The pad takes the file (its sample path becomes the file's) or
    // refuses it (it empties its new-sample request and keeps what it had); the refusal stays
    // on the screen, naming the file and why, until the DJ taps OK, so that a pad never just
    // stays silent.
    Rectangle {
        id: padRefused

        // The sampler's longest sample, in seconds.
        readonly property int maxSeconds: 45
        // The pad asked ("/Engine/DeckN/Sampler/PadM") and its number; the file asked for.
        property string pad: ""
        property string padNumber: ""
        property string path: ""
        property bool refused: false
        readonly property string fileName: path.length > 0 ? path.substring(path.lastIndexOf("/") + 1) : ""

        function watch(padPath, number, file) {
            refused = false
            pad = padPath
            padNumber = number
            path = file
            answer.restart()
        }
        function dismiss() {
            answer.stop()
            refused = false
            pad = ""
            path = ""
        }
        function check() {
            if (pad.length === 0)
                return
            if (samplePath.text === path) {
                dismiss()
                browseView.closeRequested()
            } else if (request.text.length === 0) {
                answer.stop()
                refused = true
            }
        }

        State.QmlStateNode { id: samplePath; path: padRefused.pad.length > 0 ? padRefused.pad + "/SamplePath" : "" }
        State.QmlStateNode { id: request; path: padRefused.pad.length > 0 ? padRefused.pad + "/NewSamplePath" : "" }
        // The pad answers on the engine's side; the answer is looked for until it came.
        Timer {
            id: answer
            interval: 50
            repeat: true
            onTriggered: padRefused.check()
        }

        objectName: "padRefusedHint"
        z: 2
        anchors { horizontalCenter: library.horizontalCenter; bottom: parent.bottom; bottomMargin: 96 }
        visible: refused
        width: Math.min(parent ? parent.width - 48 : 900, 900)
        height: 120
        radius: 8
        color: ids.panel
        border.color: ids.warning
        border.width: 2

        MouseArea { anchors.fill: parent }
        Text {
            objectName: "padRefusedText"
            anchors { left: parent.left; right: ok.left; verticalCenter: parent.verticalCenter; margins: 16 }
            wrapMode: Text.Wrap
            maximumLineCount: 3
            elide: Text.ElideMiddle
            color: ids.text
            font.pixelSize: 20
            text: qsTr("Pad %1 did not take \"%2\": a pad plays samples of up to %3 s that the player can read. The pad keeps what it had.")
                      .arg(padRefused.padNumber).arg(padRefused.fileName).arg(padRefused.maxSeconds)
        }
        Items.Button {
            id: ok
            objectName: "padRefusedOk"
            anchors { right: parent.right; rightMargin: 16; verticalCenter: parent.verticalCenter }
            width: 120
            text: qsTr("OK")
            onClicked: padRefused.dismiss()
        }
    }

    RetryingHint {
        id: retrying
        z: 2
        librarian: browseView.librarian
        anchors { horizontalCenter: parent.horizontalCenter; bottom: parent.bottom; bottomMargin: 96 }
    }
    LoadRejectedNotifier {
        id: loadRejected
        decks: browseView.decks
        onRefused: retrying.arm(deck, path)
    }

    Items.OverlayWithHeader {
        anchors.fill: parent
        open: browseView.sortMenuOpen
        title: qsTr("Sort by")
        closeButtonName: "closeSortMenu"
        panelWidth: 560
        panelHeight: headerHeight + 2 * padding + sortMenu.implicitHeight
        onCloseRequested: browseView.sortMenuOpen = false
        SortMenuDialog {
            id: sortMenu
            anchors.fill: parent
            controller: browseView.collection
            sortRole: browseView.sortRole
            descending: browseView.sortDescending
            // The streaming side's lists have no play order of their own to sort by.
            withPlayOrder: browseView.sortMenuOpen && !!browseView.collection
                           && typeof browseView.collection.isCurrentCollectionPlaylist === "function"
                           && browseView.collection.isCurrentCollectionPlaylist()
            onCloseRequested: browseView.sortMenuOpen = false
        }
    }

    Items.OverlayWithHeader {
        anchors.fill: parent
        open: browseView.searchMenuOpen
        title: qsTr("Search in")
        closeButtonName: "closeSearchMenu"
        panelWidth: 560
        panelHeight: headerHeight + 2 * padding + searchMenu.implicitHeight
        onCloseRequested: browseView.searchMenuOpen = false
        SearchMenuDialog {
            id: searchMenu
            anchors.fill: parent
            onCloseRequested: browseView.searchMenuOpen = false
        }
    }

    Items.OverlayWithHeader {
        anchors.fill: parent
        open: browseView.listMenuOpen
        title: browseView.heldName
        closeButtonName: "closeListMenu"
        panelWidth: 560
        panelHeight: headerHeight + 2 * padding + listMenu.implicitHeight
        onCloseRequested: browseView.listMenuOpen = false
        ListMenuDialog {
            id: listMenu
            anchors.fill: parent
            open: browseView.listMenuOpen
            controller: browseView.heldLists
            listPath: browseView.heldPath
            name: browseView.heldName
            drives: browseView.devices ? browseView.devices.localDeviceModel : null
            onCloseRequested: browseView.listMenuOpen = false
            onRenameRequested: browseView.askNewListName()
        }
    }

    // The tracks a held row carries, under the finger: let go over a list of the lists beside,
    // they go into it.
    Rectangle {
        id: carrier
        objectName: "trackCarrier"
        property var trackIds: []
        // A carried list: its path and the lists controller of its tree.
        property string listPath: ""
        // A carried folder.
        property string folder: ""
        property var listsController: null
        property string label: ""
        // What the drop areas accept: "tracks", "list" or "folder".
        property string kind: "tracks"
        property bool carrying: false

        function start(ids, at) {
            trackIds = ids
            listPath = ""
            folder = ""
            listsController = null
            label = ids.length === 1 ? qsTr("1 track") : qsTr("%1 tracks").arg(ids.length)
            kind = "tracks"
            follow(at)
            carrying = true
        }
        function startList(controller, path, name, at) {
            browseView.listMenuOpen = false
            trackIds = []
            listPath = path
            folder = ""
            listsController = controller
            label = name
            kind = "list"
            follow(at)
            carrying = true
        }
        function startFolder(path, name, at) {
            trackIds = []
            listPath = ""
            listsController = null
            folder = path
            label = name
            kind = "folder"
            follow(at)
            carrying = true
        }
        function follow(at) {
            var local = browseView.mapFromItem(null, at.x, at.y)
            x = local.x - width / 2
            y = local.y - height / 2
        }
        function end(dropped) {
            if (carrying && dropped)
                Drag.drop()
            carrying = false
        }

        visible: carrying
        width: 220
        height: 44
        radius: 6
        color: ids.selection
        opacity: 0.9
        Drag.active: carrying
        Drag.keys: [kind]
        Drag.hotSpot.x: width / 2
        Drag.hotSpot.y: height / 2
        Text {
            anchors.centerIn: parent
            color: ids.text
            font.pixelSize: 18
            text: carrier.label
        }
    }

    // A new list's name, or a list's new name, asked above the keyboard.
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
                if (!lists)
                    return
                if (browseView.renaming)
                    lists.renameList(lists.indexOfListPath(browseView.heldPath), text)
                else
                    lists.createListWithName(lists.rootModelIndex, false, false, text)
            }
            onRejected: browseView.naming = false
        }
    }

    // The chosen track's details, opened at INFO; closed with the browser.
    Items.TrackInfo {
        id: trackInfo
        anchors.fill: parent
        controller: browseView.collection
        onCloseRequested: open = false
        Connections {
            target: browseView
            function onVisibleChanged() {
                if (!browseView.visible)
                    trackInfo.open = false
            }
        }
    }
}
