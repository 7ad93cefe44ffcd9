import QtQuick 2.12

// A row of the comfortable layout: the title over the artist and the rating, beside the cover.
State {
    property Item row

    name: "comfortable"

    PropertyChanges {
        target: row
        twoLines: true
        titleSize: 24
        detailSize: 18
        showsRating: true
    }
}
