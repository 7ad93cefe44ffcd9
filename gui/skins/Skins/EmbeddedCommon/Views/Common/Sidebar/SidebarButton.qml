import QtQuick 2.12
import "../../.."

// One entry of the sidebar: a collection, a drive, another player's drive or a favourite.
Rectangle {
    id: entry

    property string text
    property bool selected: false
    // A section's title is shown dim and takes no touches.
    property bool isTitle: false
    // A list carried onto the entry may be let go there (a writable drive packs it).
    property bool takesLists: false

    // A folder entry held down and moved on is carried by the finger (the point in the
    // window's coordinates) onto a list beside, which takes its files.
    property bool carriesFolder: false

    signal tapped()
    signal folderCarryStarted(point at)
    signal folderCarryMoved(point at)
    signal folderCarryEnded(bool dropped)
    // The carrier of the list let go on the entry: its path and its lists controller.
    signal listDropped(var carrier)

    Identifiers { id: ids }

    height: isTitle ? 36 : 52
    radius: isTitle ? 0 : 4
    color: isTitle ? "transparent" : (selected || listDrop.containsDrag ? ids.selection : (area.pressed ? ids.button : ids.panel))
    border.width: listDrop.containsDrag ? 2 : 0
    border.color: ids.text

    Text {
        anchors { left: parent.left; leftMargin: entry.isTitle ? 8 : 16; right: parent.right; rightMargin: 8; verticalCenter: parent.verticalCenter }
        // A name a little too long for the column (the player's own "Internal Storage") reads
        // whole in a smaller size; only a longer one ends in an ellipsis.
        fontSizeMode: Text.HorizontalFit
        minimumPixelSize: 15
        elide: Text.ElideRight
        color: entry.isTitle ? ids.dimText : ids.text
        font.pixelSize: entry.isTitle ? 16 : 20
        font.bold: entry.isTitle
        text: entry.text
    }
    MouseArea {
        id: area
        property bool held: false
        property bool carrying: false
        property point pressedAt
        anchors.fill: parent
        enabled: !entry.isTitle
        preventStealing: held
        onPressed: pressedAt = Qt.point(mouse.x, mouse.y)
        onClicked: entry.tapped()
        onPressAndHold: held = entry.carriesFolder
        onPositionChanged: {
            if (!held)
                return
            var at = mapToItem(null, mouse.x, mouse.y)
            if (!carrying && Math.abs(mouse.x - pressedAt.x) + Math.abs(mouse.y - pressedAt.y) > 24) {
                carrying = true
                entry.folderCarryStarted(at)
            }
            if (carrying)
                entry.folderCarryMoved(at)
        }
        onReleased: {
            if (carrying)
                entry.folderCarryEnded(true)
            held = false
            carrying = false
        }
        onCanceled: {
            if (carrying)
                entry.folderCarryEnded(false)
            held = false
            carrying = false
        }
    }
    DropArea {
        id: listDrop
        anchors.fill: parent
        enabled: entry.takesLists
        keys: ["list"]
        onDropped: entry.listDropped(drop.source)
    }
}
