import QtQuick 2.12
import "../../../Common/StateNodes" as State

// A question that a state property asks and waits on: the box is open while the property
// holds askValue, and the tapped button's value is written back to it for its owner to act on.
// Each button is as a customizable dialog's, with the value it answers.
CustomizableDialog {
    id: box

    property alias path: question.path
    property int askValue: 1

    State.QmlStateNode { id: question }

    open: question.available && question.unnormalized === askValue
    closesOnButton: false
    onButtonClicked: {
        for (var i = 0; i < buttons.length; ++i) {
            if (buttons[i].name === name && question.available) {
                question.translator.unnormalized = buttons[i].value
                return
            }
        }
    }
}
