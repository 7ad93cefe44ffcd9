import QtQuick 2.12

// A row of the comfortable layout in a narrow list: the title over the artist, no rating.
State {
    property Item row

    name: "comfortableCompact"

    PropertyChanges {
        target: row
        twoLines: true
        titleSize: 22
        detailSize: 18
        showsRating: false
    }
}
