import QtQml 2.12

// The active service's filters (genres, moods and the like that narrow its tracks) as the
// streaming view shows them: the filter controller's model, or why there is none.
QtObject {
    id: filters

    property var providers: null
    readonly property var controller: providers && providers.filterController ? providers.filterController : null
    readonly property var model: controller && controller.model !== undefined ? controller.model : null
    readonly property string activeProvider: providers && providers.activeProviderName !== undefined ? providers.activeProviderName : ""
    readonly property string emptyText: !providers ? qsTr("No streaming service is available on this player")
                                        : activeProvider.length === 0 ? qsTr("Choose a service to filter its tracks")
                                        : !model ? qsTr("%1 offers no filters").arg(activeProvider)
                                        : ""

    function open(row) {
        if (controller && typeof controller.setActive === "function")
            controller.setActive(row)
    }
}
