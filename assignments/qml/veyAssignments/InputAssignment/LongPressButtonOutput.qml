import QtQuick 2.0

// A tap, or a hold once the button stays down for holdDurationMs.
Item {
    property int holdDurationMs: 2000
    property bool tapOnPress: false
    property bool finished: false
    signal hold()
    signal tap()

    property Timer timer: Timer {
        interval: holdDurationMs
        repeat: false
        onTriggered: {
            finished = true
            hold()
        }
    }

    function setValue(channel, value, assignmentEnabled, timestamp) {
        if (!assignmentEnabled) {
            timer.stop()
            return
        }
        if (value !== 0) {
            if (tapOnPress)
                tap()
            finished = false
            timer.restart()
        } else if (!finished) {
            timer.stop()
            if (!tapOnPress)
                tap()
        }
    }
}
