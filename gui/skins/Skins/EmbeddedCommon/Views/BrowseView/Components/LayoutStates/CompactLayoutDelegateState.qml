import QtQuick 2.12

// A row of the compact layout: one line, slightly smaller type to keep the title readable.
State {
    property Item row

    name: "compact"

    PropertyChanges {
        target: row
        twoLines: false
        titleSize: 20
        detailSize: 18
        showsRating: false
    }
}
