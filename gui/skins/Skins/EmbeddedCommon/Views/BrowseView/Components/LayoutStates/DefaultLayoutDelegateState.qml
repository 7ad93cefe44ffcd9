import QtQuick 2.12

// A row of the default layout: title and artist side by side on one line.
State {
    // The row it arranges.
    property Item row

    name: "default"

    PropertyChanges {
        target: row
        twoLines: false
        titleSize: 22
        detailSize: 20
        showsRating: false
    }
}
