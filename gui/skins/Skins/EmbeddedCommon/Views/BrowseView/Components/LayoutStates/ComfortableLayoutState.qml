import QtQuick 2.12

// The comfortable song-list layout: taller rows with the cover, the artist under the title.
State {
    property Item list

    name: "comfortable"

    PropertyChanges {
        target: list
        rowHeight: 80
        showsArt: true
        showsArtistColumn: false
        showsKey: true
        showsLength: true
    }
}
