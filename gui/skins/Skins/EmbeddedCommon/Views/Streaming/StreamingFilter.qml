import QtQuick 2.12
import "States"

// What the active service's search found, listed as its playlists are.
StreamingPlaylists {
    id: filter

    property alias providers: filtersState.providers

    objectName: "streamingFilter"
    rowName: "streamingFilterRow"
    lists: filtersState

    StreamingFiltersState { id: filtersState }
}
