import QtQuick 2.12
import "../../EmbeddedCommon/StateNodes" as Embedded

// The player's control focus: "/Qml/ControlFocus" with the player's focus areas.
Embedded.EmbeddedCommonControlFocusNode {
    objectName: "controlFocus"
    focusArea: area

    FocusAreaStateProperty { id: area }
}
