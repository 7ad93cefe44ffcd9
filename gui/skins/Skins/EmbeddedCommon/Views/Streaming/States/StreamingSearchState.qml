import QtQml 2.12
import "../../../../Common/StateNodes" as State

// A search in the active service: the text goes to the service's collection, its results come
// back as rows; the controller reports whether the search is running or must be retried.
QtObject {
    id: search

    property var providers: null
    readonly property var controller: providers && providers.collectionController ? providers.collectionController : null
    readonly property var model: controller && controller.model !== undefined ? controller.model : null
    readonly property string activeProvider: providers && providers.activeProviderName !== undefined ? providers.activeProviderName : ""
    readonly property bool canSearch: controller !== null && typeof controller.search === "function"
    // Streaming::UIState: 0 ready, 1 loading, 2 retry.
    property int status: 0
    readonly property var currentIndex: State.QmlStateNode { path: "/Client/Librarian/StreamingProviders/SearchResult/CurrentIndex" }
    readonly property string emptyText: !providers ? qsTr("No streaming service is available on this player")
                                        : activeProvider.length === 0 ? qsTr("Choose a service to search in")
                                        : !canSearch ? qsTr("%1 cannot be searched").arg(activeProvider)
                                        : status === 1 ? qsTr("Searching")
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
        if (canSearch && text.length > 0)
            controller.search(text)
    }
}
