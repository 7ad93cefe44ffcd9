import QtQuick 2.12
import "../../.."

// A cue point on the overview: a line at its share of the track.
Rectangle {
    id: marker

    // Where in the track, 0 at its start and 1 at its end; below 0 when not set.
    property real fraction: -1

    Identifiers { id: ids }

    visible: fraction >= 0 && fraction <= 1
    x: Math.round(fraction * (parent ? parent.width : 0) - width / 2)
    width: 2
    height: parent ? parent.height : 0
    color: ids.cue
}
