import QtQuick 2.12
import ".."

// Where a list or a long text stands, beside it; only there while not everything fits. A
// finger on the bar moves the view to that place.
Item {
    id: bar

    property Flickable flickable: null
    readonly property real ratio: flickable ? Math.min(1, flickable.visibleArea.heightRatio) : 1
    readonly property bool needed: flickable !== null && flickable.contentHeight > flickable.height + 1
    readonly property real thumbHeight: Math.max(40, ratio * height)
    readonly property real scrollRange: flickable ? Math.max(0, flickable.contentHeight - flickable.height) : 0
    readonly property alias pressed: area.pressed

    Identifiers { id: ids }

    function scrollTo(y) {
        if (!flickable || scrollRange <= 0)
            return
        var fraction = Math.max(0, Math.min(1, (y - thumbHeight / 2) / Math.max(1, height - thumbHeight)))
        flickable.contentY = flickable.originY + fraction * scrollRange
    }

    width: 12
    visible: needed

    Rectangle {
        anchors.fill: parent
        radius: width / 2
        color: ids.button
        opacity: 0.5
    }
    Rectangle {
        id: thumb
        width: parent.width
        height: bar.thumbHeight
        y: bar.scrollRange > 0 && bar.flickable
           ? Math.max(0, Math.min(bar.height - height,
                                  (bar.flickable.contentY - bar.flickable.originY) / bar.scrollRange * (bar.height - height)))
           : 0
        radius: width / 2
        color: area.pressed ? ids.selection : ids.dimText
    }
    MouseArea {
        id: area
        anchors { fill: parent; leftMargin: -16; rightMargin: -16 }
        preventStealing: true
        onPressed: bar.scrollTo(mouse.y)
        onPositionChanged: bar.scrollTo(mouse.y)
    }
}
