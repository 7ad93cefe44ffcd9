import QtQuick 2.12
import "Base" as Base

// A dialog that slides in over its parent's right edge while shown and out again after, as
// high as its parent.
Base.DialogBase {
    id: slide

    property bool shown: false
    readonly property bool settled: !motion.running

    width: 560
    height: parent ? parent.height : 0
    x: parent ? (shown ? parent.width - width : parent.width) : 0
    visible: shown || motion.running
    closable: true

    Behavior on x {
        NumberAnimation {
            id: motion
            duration: 200
            easing.type: Easing.OutCubic
        }
    }
}
