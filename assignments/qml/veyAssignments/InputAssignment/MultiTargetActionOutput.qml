import QtQuick 2.0

// One of several targets is selected (by a button or a fader position) and pressed.
Item {
    property var targets: []
    property bool buttonInput: false
    property bool interleavedSwitch: false
    property int currentTarget: -1
    property ActionOutput action: ActionOutput {
        target: currentTarget >= 0 && currentTarget < targets.length ? targets[currentTarget] : null
    }

    onTargetsChanged: {
        if (currentTarget > targets.length - 1)
            currentTarget = targets.length - 1
    }

    function press(index, value, channel) {
        currentTarget = index
        action.setValue(channel, value, true)
    }

    function setValue(channel, value, assignmentEnabled, timestamp) {
        if (!assignmentEnabled || targets.length === 0)
            return
        if (targets.length === 1) {
            press(0, value, channel)
            return
        }
        var index = currentTarget
        if (buttonInput) {
            if (value > 0)
                index = (currentTarget + 1) % targets.length
        } else {
            index = Math.floor(value * (targets.length - 1))
        }
        if (index === currentTarget)
            return
        var old = currentTarget
        if (interleavedSwitch) {
            press(index, 1.0, channel)
            if (old >= 0) {
                press(old, 0.0, channel)
                currentTarget = index
            }
        } else {
            if (old >= 0)
                press(old, 0.0, channel)
            press(index, 1.0, channel)
        }
    }
}
