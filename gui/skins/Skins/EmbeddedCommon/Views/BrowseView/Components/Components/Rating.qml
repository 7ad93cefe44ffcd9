import QtQuick 2.12

// A track's rating (0 to 100) as five stars, one for each 20.
Row {
    id: rating

    // The row's "rating" role.
    property var value
    property color color: "#ffffff"
    property int pixelSize: 16
    readonly property int stars: value !== undefined && value !== null && !isNaN(Number(value))
                                 ? Math.max(0, Math.min(5, Math.round(Number(value) / 20))) : 0

    spacing: 1

    Repeater {
        model: 5
        delegate: Text {
            color: rating.color
            opacity: index < rating.stars ? 1.0 : 0.3
            font.pixelSize: rating.pixelSize
            text: index < rating.stars ? "\u2605" : "\u2606"
        }
    }
}
