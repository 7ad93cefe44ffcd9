import QtQml 2.12

// A search in the active service: the text goes to the streaming collection's "Search", the
// tracks found come back in the track list and the albums, artists and playlists found in the
// search tree; the service reports whether the search is running or must be retried.
QtObject {
    id: search

    property var providers: null
    readonly property var controller: providers && providers.collectionController ? providers.collectionController : null
    readonly property string activeProvider: providers && providers.activeProviderName !== undefined ? providers.activeProviderName : ""
    // Streaming::UIState: 0 ready, 1 loading, 2 retry.
    property int status: 0
    readonly property string statusText: status === 1 ? qsTr("Searching")
                                         : status === 2 ? qsTr("The search failed: try again")
                                         : ""

    readonly property var statusWatcher: Connections {
        target: search.providers ? search.providers : null
        ignoreUnknownSignals: true
        function onSearchLoadingStatus(providerName, state) {
            if (providerName === search.activeProvider)
                search.status = state
        }
    }

    function find(text) {
        if (controller && typeof controller.searchFor === "function")
            controller.searchFor(text)
    }
}
