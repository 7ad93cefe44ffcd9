import QtQml 2.12

// One tree of the active service (its browse tree, or what its search found) as the streaming
// view walks it: the rows under the branch on show, a tap opens a row (the controller asks the
// service for what it holds) and a folder becomes the branch on show.
QtObject {
    id: tree

    // The streaming providers' controller; null while the player has no service.
    property var providers: null
    // Which of its controllers: "playlistsController" or "filterController".
    property string controllerName: "playlistsController"
    property string noModelText: qsTr("No playlists from %1")
    // The top rows are folders (the search tree's categories).
    property bool unfoldsTop: false
    property string noServiceText: qsTr("Choose a service to browse its playlists")
    readonly property var controller: providers && providers[controllerName] ? providers[controllerName] : null
    readonly property var model: controller && controller.model !== undefined ? controller.model : null
    readonly property string activeProvider: providers && providers.activeProviderName !== undefined ? providers.activeProviderName : ""
    readonly property string emptyText: !providers ? qsTr("No streaming service is available on this player")
                                        : activeProvider.length === 0 ? noServiceText
                                        : !model ? noModelText.arg(activeProvider)
                                        : ""
    // The branch on show, and those above it.
    property var rootIndex: null
    property var trail: []
    readonly property int depth: trail.length
    readonly property string title: rootIndex && model ? model.data(rootIndex, 1) : ""

    function open(row, isFolder) {
        if (!controller || !model)
            return
        const index = model.index(row, 0, rootIndex ? rootIndex : model.index(-1, -1))
        controller.select(index)
        if (!isFolder)
            return
        trail = trail.concat([rootIndex])
        rootIndex = index
        if (typeof controller.depthChanged === "function")
            controller.depthChanged(depth)
    }
    function back() {
        if (trail.length === 0)
            return
        rootIndex = trail[trail.length - 1]
        trail = trail.slice(0, trail.length - 1)
        if (typeof controller.depthChanged === "function")
            controller.depthChanged(depth)
    }
    // Another service, or the same tree made again: its top.
    function top() {
        trail = []
        rootIndex = null
    }

    // Whether the branch on show lies in the rows about to be removed, or below one of them.
    function showsRemoved(parent, first, last) {
        for (let index = rootIndex; index && index.valid; index = model.parent(index)) {
            const above = model.parent(index)
            const same = above.valid === parent.valid && (!above.valid || above.internalId === parent.internalId)
            if (same && index.row >= first && index.row <= last)
                return true
        }
        return false
    }

    // A model index does not follow its rows: kept past their removal it points at freed rows, and
    // the title (or the list) would read them. So the branch goes before its rows do.
    readonly property var rowsWatcher: Connections {
        target: tree.model
        ignoreUnknownSignals: true
        function onModelAboutToBeReset() { tree.top() }
        function onRowsAboutToBeRemoved(parent, first, last) {
            if (tree.showsRemoved(parent, first, last))
                tree.top()
        }
    }

    readonly property var switchWatcher: Connections {
        target: tree.providers ? tree.providers : null
        ignoreUnknownSignals: true
        function onActiveProviderChanged() { tree.top() }
    }
}
