import QtQuick 2.12
import StateMap 1.0
import "../../Items" as Items

// The node where a controller's browse encoder reaches the focused area of the browser
// ("Index", "ShiftIndex", "Action", "ShiftAction"), and the arrow keys with it: both end in
// the same two signals, which the focused area's view answers.
StateNode {
    id: node

    // The focus area property below this node (a skin's own FocusArea document).
    property var focusArea: null
    readonly property string currentArea: focusArea ? focusArea.current : ""
    property int lastIndex: 0
    property int lastShiftIndex: 0

    // Rows to move in the focused area; shift for the encoder's pressed turn.
    signal indexMoved(int steps, bool shift)
    signal actionTriggered(bool shift)

    nodeId: "ControlFocus"

    function moveIndex(steps, shift) {
        if (steps !== 0)
            indexMoved(steps, shift)
    }
    function act(shift) {
        actionTriggered(shift)
    }
    function focusOn(name) {
        if (focusArea)
            focusArea.focusOn(name)
    }
    function moveFocusArea(steps, wrap) {
        if (focusArea)
            focusArea.move(steps, wrap)
    }

    StateProperty { id: index; name: "Index"; translatorType: 10 }
    StateProperty { id: shiftIndex; name: "ShiftIndex"; translatorType: 10 }
    StateProperty { id: action; name: "Action"; translatorType: 3 }
    StateProperty { id: shiftAction; name: "ShiftAction"; translatorType: 3 }

    // The encoder counts on; what moves is the difference to the last count.
    Connections {
        target: index.translator
        ignoreUnknownSignals: true
        function onValueChanged() {
            var now = index.translator.unnormalized
            var steps = now - node.lastIndex
            node.lastIndex = now
            node.moveIndex(steps, false)
        }
    }
    Connections {
        target: shiftIndex.translator
        ignoreUnknownSignals: true
        function onValueChanged() {
            var now = shiftIndex.translator.unnormalized
            var steps = now - node.lastShiftIndex
            node.lastShiftIndex = now
            node.moveIndex(steps, true)
        }
    }
    Items.ActionTranslatorStateChangeNotifier {
        translator: action.translator
        onTriggered: node.act(false)
    }
    Items.ActionTranslatorStateChangeNotifier {
        translator: shiftAction.translator
        onTriggered: node.act(true)
    }
    Component.onCompleted: {
        if (index.translator)
            lastIndex = index.translator.unnormalized
        if (shiftIndex.translator)
            lastShiftIndex = shiftIndex.translator.unnormalized
    }
}
