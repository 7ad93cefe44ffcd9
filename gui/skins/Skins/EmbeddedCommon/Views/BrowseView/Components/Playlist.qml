import QtQuick 2.12
import Tessel 1.0

// The playlists of the current drive, each shown with its tracks in its own order, and the
// button that makes a new one.
Crates {
    controller: Tessel.librarianController ? Tessel.librarianController.playlistsController : null
    title: qsTr("PLAYLISTS")
    allText: ""
    createText: qsTr("NEW PLAYLIST")
    rowName: "playlist"
}
