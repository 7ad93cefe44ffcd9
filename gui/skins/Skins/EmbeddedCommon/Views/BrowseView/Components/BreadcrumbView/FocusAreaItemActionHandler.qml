import QtQuick 2.12

// The keys of the browser's focused list (arrow keys and Return from a keyboard, or what a
// controller's encoder sends as keys): up and down move the selection, Return does what a tap
// on the selected entry does, Backspace and Left go one folder up.
Item {
    id: handler

    // The number of entries and the selected one (-1 for none).
    property int count: 0
    property int current: -1

    signal selectRequested(int index)
    signal actionRequested(int index)
    signal backRequested()

    function step(delta) {
        if (count <= 0)
            return
        var next = current < 0 ? (delta > 0 ? 0 : count - 1) : Math.max(0, Math.min(count - 1, current + delta))
        if (next !== current)
            selectRequested(next)
    }

    Keys.onUpPressed: step(-1)
    Keys.onDownPressed: step(1)
    Keys.onReturnPressed: if (current >= 0) actionRequested(current)
    Keys.onEnterPressed: if (current >= 0) actionRequested(current)
    Keys.onPressed: {
        if (event.key === Qt.Key_Backspace || event.key === Qt.Key_Left || event.key === Qt.Key_Back) {
            backRequested()
            event.accepted = true
        }
    }
}
