import QtQml 2.12

// What the active service's search found besides tracks: a row per kind (artists, albums,
// playlists), the finds below each; a find opens its tracks in the track list.
StreamingPlaylistsState {
    controllerName: "filterController"
    unfoldsTop: true
    noServiceText: qsTr("Choose a service to search in")
    noModelText: qsTr("%1 cannot be searched")
}
