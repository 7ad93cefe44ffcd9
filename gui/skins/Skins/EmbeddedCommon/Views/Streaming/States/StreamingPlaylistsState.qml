import QtQml 2.12

// The active service's browse tree (its playlists, charts and genres) as the streaming view
// shows it: the playlists controller's model, or why there is none.
QtObject {
    id: playlists

    // The streaming providers' controller; null while the player has no service.
    property var providers: null
    readonly property var controller: providers && providers.playlistsController ? providers.playlistsController : null
    readonly property var model: controller && controller.model !== undefined ? controller.model : null
    readonly property string activeProvider: providers && providers.activeProviderName !== undefined ? providers.activeProviderName : ""
    readonly property string emptyText: !providers ? qsTr("No streaming service is available on this player")
                                        : activeProvider.length === 0 ? qsTr("Choose a service to browse its playlists")
                                        : !model ? qsTr("No playlists from %1").arg(activeProvider)
                                        : ""

    // A row of the tree opened: the controller asks the service for its content.
    function open(row) {
        if (controller && typeof controller.setActive === "function")
            controller.setActive(row)
    }
}
