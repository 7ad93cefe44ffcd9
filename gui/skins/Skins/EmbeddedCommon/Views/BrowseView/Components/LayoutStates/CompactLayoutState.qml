import QtQuick 2.12

// The default layout in a narrow list (the drive's lists beside it): the key and the length
// make room for the title and the artist.
State {
    property Item list

    name: "compact"

    PropertyChanges {
        target: list
        rowHeight: 56
        showsArt: false
        showsArtistColumn: true
        showsKey: false
        showsLength: false
    }
}
