import QtQuick 2.12

// A track's rating (0 to 100) as five stars, one for each 20: the lit ones, then the rest dim.
Row {
    id: rating

    // The row's "rating" role.
    property var value
    property color color: "#ffffff"
    property int pixelSize: 16
    readonly property int stars: value !== undefined && value !== null && !isNaN(Number(value))
                                 ? Math.max(0, Math.min(5, Math.round(Number(value) / 20))) : 0

    Text {
        color: rating.color
        font.pixelSize: rating.pixelSize
        text: "\u2605".repeat(rating.stars)
    }
    Text {
        color: rating.color
        opacity: 0.3
        font.pixelSize: rating.pixelSize
        text: "\u2606".repeat(5 - rating.stars)
    }
}
