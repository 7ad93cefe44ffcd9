import QtQuick 2.12

// The track list in the default song-list layout: one line a row, every column.
State {
    // The track list it lays out.
    property Item list

    name: "default"

    PropertyChanges {
        target: list
        rowHeight: 56
        showsArt: false
        showsArtistColumn: true
        showsKey: true
        showsLength: true
    }
}
