import QtQuick 2.12

// The comfortable layout in a narrow list: the cover and two lines, the key and the tempo.
State {
    property Item list

    name: "comfortableCompact"

    PropertyChanges {
        target: list
        rowHeight: 80
        showsArt: true
        showsArtistColumn: false
        showsKey: true
        showsLength: false
    }
}
