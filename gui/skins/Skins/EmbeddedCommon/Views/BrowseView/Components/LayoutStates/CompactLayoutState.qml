import QtQuick 2.12

// The default layout in a narrow list (the drive's lists beside it): the length makes room
// for the title and the artist; the key stays, it is what the next track is picked by.
State {
    property Item list

    name: "compact"

    PropertyChanges {
        target: list
        rowHeight: 56
        showsArt: false
        showsArtistColumn: true
        showsKey: true
        showsLength: false
    }
}
